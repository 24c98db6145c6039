// A contract test's command driver: started for one test with the commands it needs, and ended
// with its scratch folder after each test. For tests only.

import { afterEach, type TestContext } from 'vitest';
import type { Shell } from '../shell/client';
import { driverShell, findCommandDriver, isNotFound, type DriverTransport } from './commandDriver';

/** What a driver starts with: `dataDirs` goes in front of the system's data folders. */
export interface DriverOptions {
  dataDirs?: string;
}

/** Starts a test's driver, or skips the test naming what it waits for. */
export type StartDriver = (
  ctx: TestContext,
  needs: readonly string[],
  options?: DriverOptions,
) => Promise<{ shell: Shell; transport: DriverTransport }>;

/** The driver started with XDG_DATA_DIRS led by `dataDirs` (the test's own environment is put back). */
function startWith(driver: string, options: DriverOptions | undefined): ReturnType<typeof driverShell> {
  if (options?.dataDirs === undefined) return driverShell(driver);
  const before = process.env.XDG_DATA_DIRS;
  process.env.XDG_DATA_DIRS = `${options.dataDirs}:/usr/share`;
  try {
    return driverShell(driver);
  } finally {
    if (before === undefined) delete process.env.XDG_DATA_DIRS;
    else process.env.XDG_DATA_DIRS = before;
  }
}

/** Call at a test file's top level: every driver the returned function starts ends after its test. */
export function contractDrivers(): StartDriver {
  const running: DriverTransport[] = [];
  afterEach(async () => {
    for (const transport of running.splice(0)) await transport.close();
  });
  return async (ctx, needs, options) => {
    const driver = findCommandDriver();
    if (!driver) ctx.skip('waits for tools/command-driver (built with the command dispatcher; set TUNVALE_COMMAND_DRIVER or build it)');
    const { shell, transport } = startWith(driver!, options);
    running.push(transport);
    const missing: string[] = [];
    for (const name of needs) {
      // A body that is not an object: commands with arguments refuse it; a missing one says so.
      const reason = await transport.call('command', name, 'probe').then(
        () => null,
        (r: unknown) => r,
      );
      if (isNotFound(reason, name)) missing.push(name);
    }
    if (missing.length > 0) ctx.skip(`waits for ${missing.join(', ')} (not among the program's commands yet)`);
    return { shell, transport };
  };
}
