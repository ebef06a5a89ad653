import { devControl } from '@zorvik/testkit/devServers';

/** The backend's test controls under /__dev/, over HTTPS trusting the dev CA. */
export function backendControls(backend) {
  const call = (what, body) => devControl(backend, what, body);
  return {
    fail: (rule) => call('fail', rule),
    delay: (rule) => call('delay', rule),
    room: (rule) => call('room', rule),
    /** The media server's report that a room emptied: the backend ends it. */
    roomEnded: (room) => call('room-ended', { room }),
    reset: () => call('reset', {}),
    /** Requests recorded by the backend under a path prefix (the controls' own are never recorded). */
    requests: (prefix = '') => backend.requests(prefix),
  };
}
