// Keeps the display awake while the room is shown. One lock per page, shared by every hold.

interface Lock {
  release(): Promise<void>;
  addEventListener(type: 'release', listener: () => void): void;
}
interface WakeLockFacility {
  request(type: 'screen'): Promise<Lock>;
}

let held: Lock | null = null;
/** A request is under way: it counts as held, so a second one cannot leave a lock behind. */
let pending = false;
let wanted = false;
/** Counts the ends of holds: a lock granted for an earlier hold is given back at once. */
let holdsEnded = 0;

const facility = (): WakeLockFacility | undefined => (navigator as unknown as { wakeLock?: WakeLockFacility }).wakeLock;

/** One request, when a hold wants a lock and none is held or asked for; a refusal is ignored. */
export function requestScreenWakeLock(): void {
  const wakeLock = facility();
  if (!wakeLock || !wanted || held || pending) return;
  pending = true;
  const forHold = holdsEnded;
  wakeLock.request('screen').then(
    (lock) => {
      if (forHold !== holdsEnded) {
        lock.release().catch(() => {});
        return;
      }
      pending = false;
      held = lock;
      lock.addEventListener('release', () => {
        if (held === lock) held = null;
      });
    },
    () => {
      if (forHold === holdsEnded) pending = false;
    },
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
    holdsEnded += 1;
    pending = false;
    document.removeEventListener('visibilitychange', onVisibility);
    const lock = held;
    held = null;
    lock?.release().catch(() => {});
  };
}
