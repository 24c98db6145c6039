// The slot panels' parameter set the studio layout hands its faces.

import type { DocumentClient } from '../../document/client';
import { documentParamSetter, type SetPluginParam } from '../../devices/plugins/SlotPanels';
import { DOCUMENT_UNAVAILABLE } from '../studioLayout';

/**
 * The slot panels' parameter set the layout hands its faces: refused "Document unavailable"
 * without a song or while the document changes, else the devices' document setter
 * (`plugin_set_param` then `document_status` in the client's queue, the set's reply back).
 */
export function layoutParamSetter(client: Pick<DocumentClient, 'document' | 'command' | 'refreshStatus' | 'changingDocument'>, disabled: () => boolean): SetPluginParam {
  const set = documentParamSetter(client, disabled);
  return (key, id, value) => (!client.document || client.changingDocument ? Promise.reject(DOCUMENT_UNAVAILABLE) : set(key, id, value));
}
