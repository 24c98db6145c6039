// The generator's interface as the page's tests use it.

/** Checks a command schema document; throws a sentence naming the first fault. */
export function checkSchema(schema: unknown): unknown;
/** The text of src/generated/commands.ts for a schema document. */
export function generate(schema: unknown): string;
/** The schema a built command driver prints with --schema. */
export function driverSchema(driver: string): unknown;
/** Where the generated module is kept. */
export const GENERATED_PATH: string;
