// Runs in the page (as an init script): keeps every peer connection the page makes in
// window.__pcs, so a test can read what the page publishes and decodes.
export function keepPeerConnections() {
  const Native = window.RTCPeerConnection;
  window.__pcs = [];
  window.RTCPeerConnection = class extends Native {
    constructor(...args) {
      super(...args);
      window.__pcs.push(this);
    }
  };
}
