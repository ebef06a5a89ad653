// Keeps the display awake while the room is shown. One lock per page, shared by every hold.

interface Lock {
  release(): Promise<void>;
  addEventListener(type: 'release', listener: () => void): void;
}
interface WakeLockFacility {
  request(type: 'screen'): Promise<Lock>;
}

let held: Lock | null = null;
let wanted = false;

const facility = (): WakeLockFacility | undefined => (navigator as unknown as { wakeLock?: WakeLockFacility }).wakeLock;

/** One request, when a hold wants a lock and none is held; a refusal is ignored. */
export function requestScreenWakeLock(): void {
  const wakeLock = facility();
  if (!wakeLock || !wanted || held) return;
  wakeLock.request('screen').then(
    (lock) => {
      if (!wanted) {
        // granted after the hold ended: give it back at once
        lock.release().catch(() => {});
        return;
      }
      held = lock;
      lock.addEventListener('release', () => {
        if (held === lock) held = null;
      });
    },
    () => {},
  );
}

/** Starts a hold that asks again each time the page becomes visible; returns its release. */
export function holdScreenWakeLock(): () => void {
  wanted = true;
  requestScreenWakeLock();
  const onVisibility = () => {
    if (document.visibilityState === 'visible') requestScreenWakeLock();
  };
  document.addEventListener('visibilitychange', onVisibility);
  return () => {
    wanted = false;
    document.removeEventListener('visibilitychange', onVisibility);
    const lock = held;
    held = null;
    lock?.release().catch(() => {});
  };
}
