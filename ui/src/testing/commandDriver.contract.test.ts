// @vitest-environment node
// The driver transport itself: answers come back in order, refusals as their sentences.

import { afterEach, describe, expect, it } from 'vitest';
import { driverShell, findCommandDriver, type DriverTransport } from './commandDriver';

const running: DriverTransport[] = [];
afterEach(async () => {
  for (const transport of running.splice(0)) await transport.close();
});

describe('the command driver transport', () => {
  it('answers commands in the order they were sent, an unknown one with its sentence', async (ctx) => {
    const driver = findCommandDriver();
    if (!driver) ctx.skip('waits for tools/command-driver (built with the command dispatcher; set TUNVALE_COMMAND_DRIVER or build it)');
    const { shell, transport } = driverShell(driver!);
    running.push(transport);
    const answers = await Promise.all(
      // Names no command has: sent on the transport itself, which the typed client would not take.
      ['no_such_command', 'another_missing_one'].map((name) => transport.call('command', name, {}).then(() => 'answered', (reason: unknown) => reason)),
    );
    expect(answers).toEqual(['Command no_such_command not found', 'Command another_missing_one not found']);
    await expect(shell.op('window.exists', { label: 'main' })).rejects.toThrow('The command driver has no shell operation window.exists.');
    transport.dialogAnswers.push('/tmp/x.kve');
    await expect(shell.saveDialog({})).resolves.toBe('/tmp/x.kve');
    await expect(shell.saveDialog({})).rejects.toBe('No dialog answer is queued.');
  });
});
