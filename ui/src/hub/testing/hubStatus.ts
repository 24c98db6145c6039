// A whole `hub_status` reply of its declared type, with the fields a test cares about given, for
// fake shells whose replies the typed client reads. For tests only.

import type { HubStatus } from '../../generated/commands';

export function hubStatus(over: Partial<HubStatus> = {}): HubStatus {
  return {
    reachable: true,
    url: 'https://hub.example/v1',
    mode: 'remote',
    apiVersion: 1,
    capabilities: ['accounts'],
    managed: false,
    signedIn: false,
    message: null,
    ...over,
  };
}
