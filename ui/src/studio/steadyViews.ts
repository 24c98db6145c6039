// The views the studio root draws that keep their last drawing while what they show is the same:
// a key or a reply renders the root again, and these then render only when their own inputs
// changed (the control bar, the time ruler and the error notice read only the song's timeline).

import { FirstRunDialogs } from '../welcome/FirstRunDialogs';
import { ErrorNotice, UpgradeNotice } from '../document/notices';
import { PlaybackWarnings, UpdateNotice } from '../options/UpdateViews';
import { CrashNotice, DiagnosticsNotice, SongRecoveryNotices } from '../support/notices';
import { ControlBar } from './ControlBar';
import { InfoView } from './InfoView';
import { memoView } from './stableProps';
import { TimeRuler } from './TimeRuler';

export const ControlBarView = memoView(ControlBar, ['song']);
export const TimeRulerView = memoView(TimeRuler, ['song']);
export const ErrorNoticeView = memoView(ErrorNotice, ['song']);
export const InfoViewShown = memoView(InfoView);
export const CrashNoticeView = memoView(CrashNotice);
export const DiagnosticsNoticeView = memoView(DiagnosticsNotice);
export const SongRecoveryNoticesView = memoView(SongRecoveryNotices);
export const UpdateNoticeView = memoView(UpdateNotice);
export const UpgradeNoticeView = memoView(UpgradeNotice);
export const PlaybackWarningsView = memoView(PlaybackWarnings);
export const FirstRunDialogsView = memoView(FirstRunDialogs);
