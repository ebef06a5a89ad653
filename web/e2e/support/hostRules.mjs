// Tests reach only this machine: other host names (the page's web-font service) fail at once,
// without a DNS query leaving it.
const RULES = 'MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost';

/** One argument of a launched Chromium. */
export const loopbackOnlyArg = `--host-resolver-rules=${RULES}`;

/** The same within QTWEBENGINE_CHROMIUM_FLAGS, which the program's browser view splits at spaces. */
export const loopbackOnlyFlag = `--host-resolver-rules="${RULES}"`;
