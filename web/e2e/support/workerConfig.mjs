// Runs the built sw.js against a recorder in place of the workbox library, to read the
// configuration it was generated with: the precache list, the routes in order, their strategies
// and plugins. What the routes do in a browser is tested against the real library elsewhere.
import vm from 'node:vm';

const recorded = (kind) =>
  class {
    constructor(...args) {
      this.kind = kind;
      this.args = args;
    }
  };

export function readWorkerConfig(source) {
  const calls = [];
  const record = (name) => (...args) => calls.push({ name, args });
  const library = {
    clientsClaim: record('clientsClaim'),
    precacheAndRoute: record('precacheAndRoute'),
    cleanupOutdatedCaches: record('cleanupOutdatedCaches'),
    registerRoute: record('registerRoute'),
    createHandlerBoundToURL: (url) => ({ kind: 'precached', url }),
  };
  for (const kind of ['NavigationRoute', 'NetworkOnly', 'NetworkFirst', 'StaleWhileRevalidate', 'CacheFirst',
    'ExpirationPlugin', 'CacheableResponsePlugin']) {
    library[kind] = recorded(kind);
  }
  const strict = new Proxy(library, {
    get(target, name) {
      if (!(name in target)) throw new Error(`sw.js uses workbox.${String(name)}, which this reader does not know`);
      return target[name];
    },
  });
  let imports;
  const define = (deps, factory) => {
    imports = deps;
    factory(strict);
  };
  const self = { define, skipWaiting: record('skipWaiting') };
  vm.runInNewContext(source, { self, define }, { timeout: 1000 });
  return { imports, calls };
}

/**
 * Which registered route (0-based, in order) would take a GET for href from a page of origin,
 * following workbox's rules: a RegExp route tests the whole address, and for another origin only a
 * match at its very start counts. Navigation routes are left out (they take navigations only).
 */
export function matchingRoute(routes, href, origin) {
  const url = new URL(href);
  for (const [index, route] of routes.entries()) {
    const [pattern] = route.args;
    if (pattern?.kind === 'NavigationRoute') continue; // the worker's realm has its own RegExp
    const match = pattern.exec(url.href);
    if (match && (url.origin === origin || match.index === 0)) return index;
  }
  return -1;
}
