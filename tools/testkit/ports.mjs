import net from 'node:net';

// The test flavour's fixed ports: the program is compiled against them (scripts/test.sh builds it
// so), and a run exports its own pair so that runs side by side do not meet.
export const LOOPBACK_PORT = Number(process.env.ZC_TEST_LOOPBACK_PORT || 47921);
export const BACKEND_PORT = Number(process.env.ZC_TEST_BACKEND_PORT || 47931);
export const APP_ORIGIN = `http://127.0.0.1:${LOOPBACK_PORT}`;
export const BACKEND_ORIGIN = `https://localhost:${BACKEND_PORT}`;

/** A port that was free a moment ago (for the DevTools endpoint of a program started next). */
export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}
