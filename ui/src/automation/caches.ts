// What the automation lanes keep for the page: the effect catalogue (the window's copy), and each
// plug-in slot's parameter list (kept with its failure, so that a slot is asked only once).

import type { WindowStore } from '../document/store';
import { errorText, type Shell } from '../shell/client';
import type { EffectInfo } from '../generated/commands';
import { pluginParamChoices, type PluginParams } from './lanes';

export class AutomationCaches {
  private catalogAsk: Promise<readonly EffectInfo[]> | null = null;
  catalog: readonly EffectInfo[] = [];
  readonly plugins = new Map<string, PluginParams>();
  private readonly asking = new Map<string, Promise<PluginParams>>();
  private readonly listeners = new Set<() => void>();
  version = 0;

  constructor(
    private readonly shell: Pick<Shell, 'command'>,
    private readonly catalogues: Pick<WindowStore, 'catalogue'>,
  ) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    this.version++;
    for (const l of [...this.listeners]) l();
  }

  loadCatalog(): Promise<readonly EffectInfo[]> {
    if (!this.catalogAsk) {
      this.catalogAsk = this.catalogues.catalogue('effect_catalog').then(
        (reply) => {
          this.catalog = reply;
          this.changed();
          return this.catalog;
        },
        () => this.catalog,
      );
    }
    return this.catalogAsk;
  }

  pluginParams(slot: string): Promise<PluginParams> {
    const known = this.plugins.get(slot);
    if (known) return Promise.resolve(known);
    let ask = this.asking.get(slot);
    if (!ask) {
      ask = this.shell.command('plugin_params', { key: slot }).then(
        (reply) => ({ params: pluginParamChoices(reply), failure: '' }),
        (f: unknown) => ({ params: [], failure: errorText(f) }),
      );
      ask.then((result) => {
        this.plugins.set(slot, result);
        this.asking.delete(slot);
        this.changed();
      });
      this.asking.set(slot, ask);
    }
    return ask;
  }
}

let pageCaches: AutomationCaches | null = null;

/** The page's one set of caches. */
export function automationCaches(shell: Pick<Shell, 'command'>, catalogues: Pick<WindowStore, 'catalogue'>): AutomationCaches {
  if (!pageCaches) pageCaches = new AutomationCaches(shell, catalogues);
  return pageCaches;
}
