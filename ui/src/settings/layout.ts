// Which panels show and where (`tunvale.layout`), the toolbars and status bar (`ortle.bars`), and
// the toggles the View menu, the keys and the customising panel use.

import { bool, number, oneOf, pageStorage, SettingsStore, type Shape } from './store';

export const LAYOUT_KEY = 'tunvale.layout';
export const BARS_KEY = 'ortle.bars';

export const DETAIL_TABS = ['clip', 'devices', 'mixer', 'routing'] as const;
export const MAIN_VIEWS = ['arrangement', 'session'] as const;
export const DENSITIES = ['compact', 'comfortable', 'large'] as const;
export const SIDES = ['left', 'right'] as const;
export const MIXER_PLACES = ['detail', 'session', 'window'] as const;
export const CONTROL_BAR_PLACES = ['top', 'bottom'] as const;

export type DetailTab = (typeof DETAIL_TABS)[number];
export type MainView = (typeof MAIN_VIEWS)[number];
export type Density = (typeof DENSITIES)[number];
export type MixerPlace = (typeof MIXER_PLACES)[number];

export interface Layout {
  browser: boolean;
  browserWidth: number;
  detail: boolean;
  detailTab: DetailTab;
  detailHeight: number;
  view: MainView;
  trackHeaders: boolean;
  io: boolean;
  sends: boolean;
  mixer: boolean;
  overview: boolean;
  info: boolean;
  tabEditor: boolean;
  tempoLane: boolean;
  density: Density;
  fitLanes: boolean;
  browserSide: (typeof SIDES)[number];
  headerSide: (typeof SIDES)[number];
  mixerPlace: MixerPlace;
  controlBar: (typeof CONTROL_BAR_PLACES)[number];
  barTempo: boolean;
  barPractice: boolean;
  barPosition: boolean;
  barView: boolean;
  barStatus: boolean;
}

export const DEFAULT_LAYOUT: Readonly<Layout> = Object.freeze({
  browser: false,
  browserWidth: 210,
  detail: false,
  detailTab: 'devices',
  detailHeight: 245,
  view: 'arrangement',
  trackHeaders: true,
  io: false,
  sends: false,
  mixer: false,
  overview: true,
  info: true,
  tabEditor: false,
  tempoLane: false,
  density: 'comfortable',
  fitLanes: true,
  browserSide: 'left',
  headerSide: 'left',
  mixerPlace: 'detail',
  controlBar: 'top',
  barTempo: true,
  barPractice: true,
  barPosition: true,
  barView: true,
  barStatus: true,
});

export const LAYOUT_SHAPE: Shape<Layout> = {
  browser: bool,
  browserWidth: number(170, 380, true),
  detail: bool,
  detailTab: oneOf(DETAIL_TABS),
  detailHeight: number(100, 4000, true),
  view: oneOf(MAIN_VIEWS),
  trackHeaders: bool,
  io: bool,
  sends: bool,
  mixer: bool,
  overview: bool,
  info: bool,
  tabEditor: bool,
  tempoLane: bool,
  density: oneOf(DENSITIES),
  fitLanes: bool,
  browserSide: oneOf(SIDES),
  headerSide: oneOf(SIDES),
  mixerPlace: oneOf(MIXER_PLACES),
  controlBar: oneOf(CONTROL_BAR_PLACES),
  barTempo: bool,
  barPractice: bool,
  barPosition: bool,
  barView: bool,
  barStatus: bool,
};

export interface Bars {
  mainToolbar: boolean;
  playToolbar: boolean;
  menuRow: boolean;
  statusBar: boolean;
}

export const DEFAULT_BARS: Readonly<Bars> = Object.freeze({ mainToolbar: false, playToolbar: true, menuRow: false, statusBar: true });

export const BARS_SHAPE: Shape<Bars> = { mainToolbar: bool, playToolbar: bool, menuRow: bool, statusBar: bool };

export const MIXER_PLACE_LABELS: Record<MixerPlace, string> = {
  detail: 'In the detail view',
  session: 'Under the Session',
  window: 'In its own window',
};

export const DENSITY_LABELS: Record<Density, string> = { compact: 'Compact', comfortable: 'Comfortable', large: 'Large' };

export const MIXER_WINDOW_TOGGLE = 'tunvale-mixer-window-toggle';

/** The tab editor covers the window (it is on, in the arrangement view). */
export function tabEditorCovers(layout: Layout): boolean {
  return layout.tabEditor && layout.view === 'arrangement';
}

/** The other main view: session gives arrangement, anything else session. */
export function otherMainView(view: string): MainView {
  return view === 'session' ? 'arrangement' : 'session';
}

export class BarsStore extends SettingsStore<Bars> {
  constructor(storage: Storage | null = pageStorage()) {
    super(BARS_KEY, BARS_SHAPE, DEFAULT_BARS, storage);
  }
}

export class LayoutStore extends SettingsStore<Layout> {
  private mixerWindow = false;

  constructor(
    storage: Storage | null = pageStorage(),
    /** Where page events such as the mixer window toggle are fired. */
    private readonly events: EventTarget | null = typeof window === 'undefined' ? null : window,
  ) {
    super(LAYOUT_KEY, LAYOUT_SHAPE, DEFAULT_LAYOUT, storage);
  }

  /** Whether the mixer window is open, as its announcements say (kept in memory only). */
  get mixerWindowOpen(): boolean {
    return this.mixerWindow;
  }

  setMixerWindowOpen(open: boolean): void {
    if (this.mixerWindow === open) return;
    this.mixerWindow = open;
    this.touch();
  }

  /** True when the layout was never stored (a first start). */
  layoutNeverStored(): boolean {
    return !this.stored();
  }

  storeLayoutNow(): void {
    this.write();
  }

  /** Shows or hides the detail view, or moves it to a page. */
  toggleDetail(page?: DetailTab): void {
    const layout = this.snapshot();
    if (tabEditorCovers(layout)) {
      this.change({ tabEditor: false, detail: true, ...(page ? { detailTab: page } : {}) });
    } else if (!page) {
      this.change({ detail: !layout.detail });
    } else if (layout.detail && layout.detailTab === page) {
      this.change({ detail: false });
    } else {
      this.change({ detail: true, detailTab: page });
    }
  }

  toggleBrowser(): void {
    const layout = this.snapshot();
    if (tabEditorCovers(layout)) this.change({ tabEditor: false, browser: true });
    else this.change({ browser: !layout.browser });
  }

  /** Whether the mixer shows in its place. */
  mixerShown(layout: Layout = this.snapshot()): boolean {
    switch (layout.mixerPlace) {
      case 'window':
        return this.mixerWindow;
      case 'session':
        return layout.view === 'session' && layout.mixer && !layout.tabEditor;
      default:
        return layout.detail && layout.detailTab === 'mixer' && !tabEditorCovers(layout);
    }
  }

  toggleMixer(): void {
    const layout = this.snapshot();
    switch (layout.mixerPlace) {
      case 'window':
        this.events?.dispatchEvent(new Event(MIXER_WINDOW_TOGGLE));
        return;
      case 'session':
        if (this.mixerShown(layout)) this.change({ mixer: false });
        else this.change({ view: 'session', tabEditor: false, mixer: true });
        return;
      default:
        this.toggleDetail('mixer');
    }
  }

  /** Moves the mixer; a mixer that showed shows again in its new place. */
  setMixerPlace(place: MixerPlace): void {
    const layout = this.snapshot();
    if (layout.mixerPlace === place) return;
    const wasShown = this.mixerShown(layout);
    if (layout.detail && layout.detailTab === 'mixer') this.change({ detailTab: 'devices', detail: false });
    if (this.mixerWindow) this.events?.dispatchEvent(new Event(MIXER_WINDOW_TOGGLE));
    this.change({ mixerPlace: place });
    if (wasShown && !this.mixerShown()) this.toggleMixer();
  }

  /** The detail view on its Clip page, or on Devices when it already shows Clip. */
  toggleClipDevices(): void {
    const layout = this.snapshot();
    const showsClip = layout.detail && layout.detailTab === 'clip' && !tabEditorCovers(layout);
    this.change({ tabEditor: tabEditorCovers(layout) ? false : layout.tabEditor, detail: true, detailTab: showsClip ? 'devices' : 'clip' });
  }
}
