import { Component, type ReactNode } from 'react';

/**
 * Holds a fault of one part of the room (a panel, the stage) to that part: it is no longer drawn,
 * while the call, the other parts and the page go on. Nothing is shown, as for every failure in
 * the room. Mounted afresh, as when a panel is opened again, it tries again.
 */
export class FaultBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    return this.state.failed ? null : this.props.children;
  }
}
