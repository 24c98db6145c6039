// The page's import rules, checked by src/imports.test.ts with the page's tests
// (`depcruise --validate .dependency-cruiser.cjs src`). Type-only imports count: a cycle of
// types is still a cycle of modules that cannot be read apart. The rule between folders is
// tools/folderCycles.mjs's.
/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'A module that reaches itself through its imports: break the ring by moving what both sides share into a module below them.',
      from: {},
      to: { circular: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '(^|/)node_modules/' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] },
  },
};
