// What the stage shows, decided from plain values: join order, the speaker set, focus and view.

export type ViewMode = 'grid' | 'spotlight' | 'auto';
export type EffectiveMode = 'grid' | 'spotlight';
export type StageView = 'screen' | 'pinned' | 'spotlight' | 'grid';

/** One camera entry (real or placeholder) as the layout sees it. */
export interface CameraLike {
  identity: string;
  speaking: boolean;
}

/** A participant keeps the number it got when first seen, also after leaving: the map only grows. */
export function recordJoinOrder(order: Map<string, number>, identities: Iterable<string>): void {
  for (const identity of identities) {
    if (!order.has(identity)) order.set(identity, order.size);
  }
}

/** Stable sort by join order; every identity is expected to be recorded already. */
export function sortByJoinOrder<T extends CameraLike>(entries: readonly T[], order: ReadonlyMap<string, number>): T[] {
  const rank = (entry: T) => order.get(entry.identity) ?? Number.MAX_SAFE_INTEGER;
  return [...entries].sort((a, b) => rank(a) - rank(b));
}

/** Changes whenever any camera entry starts or stops speaking, or the entries change. */
export function speakerKey(cameras: readonly CameraLike[]): string {
  return cameras.map((c) => `${c.identity}|${c.speaking ? 1 : 0}`).join(';');
}

/** The set with the changes applied; the same set when nothing changes, so nothing renders again. */
export function withChanges(set: ReadonlySet<string>, add: Iterable<string>, remove: Iterable<string>): ReadonlySet<string> {
  let next: Set<string> | null = null;
  for (const id of remove) {
    if ((next ?? set).has(id)) (next ??= new Set(set)).delete(id);
  }
  for (const id of add) {
    if (!(next ?? set).has(id)) (next ??= new Set(set)).add(id);
  }
  return next ?? set;
}

export interface TimerPlan {
  /** Pending removals to cancel: the identity speaks again or has left. */
  cancel: string[];
  /** Silent identities without a pending removal: each gets one. */
  start: string[];
}

/** Which 600 ms removals to cancel and start for this set of camera entries. */
export function planSpeakerTimers(cameras: readonly CameraLike[], pending: ReadonlySet<string>): TimerPlan {
  const present = new Set(cameras.map((c) => c.identity));
  const cancel: string[] = [];
  const start: string[] = [];
  for (const camera of cameras) {
    if (camera.speaking && pending.has(camera.identity)) cancel.push(camera.identity);
    if (!camera.speaking && !pending.has(camera.identity) && !start.includes(camera.identity)) start.push(camera.identity);
  }
  for (const id of pending) if (!present.has(id)) cancel.push(id);
  return { cancel, start };
}

/** The speaker set after a step: speaking identities join, identities without a camera entry leave. */
export function stepSpeakers(speakers: ReadonlySet<string>, cameras: readonly CameraLike[]): ReadonlySet<string> {
  const present = new Set(cameras.map((c) => c.identity));
  const gone = [...speakers].filter((id) => !present.has(id));
  return withChanges(speakers, cameras.filter((c) => c.speaking).map((c) => c.identity), gone);
}

/** The pin, else the earliest speaker, else the earliest participant. */
export function focusIdentity(pinned: string | null, cameras: readonly CameraLike[], speakers: ReadonlySet<string>): string | null {
  if (pinned) return pinned;
  return cameras.find((c) => speakers.has(c.identity))?.identity ?? cameras[0]?.identity ?? null;
}

export function effectiveMode(viewMode: ViewMode, autoSpotlight: boolean): EffectiveMode {
  if (viewMode === 'auto') return autoSpotlight ? 'spotlight' : 'grid';
  return viewMode;
}

export interface ViewInputs {
  hasScreenShare: boolean;
  pinnedHasCamera: boolean;
  mode: EffectiveMode;
  focusHasCamera: boolean;
}

/** A share wins over a pin, a pin over the spotlight, and the grid is what is left. */
export function chooseView({ hasScreenShare, pinnedHasCamera, mode, focusHasCamera }: ViewInputs): StageView {
  if (hasScreenShare) return 'screen';
  if (pinnedHasCamera) return 'pinned';
  if (mode === 'spotlight' && focusHasCamera) return 'spotlight';
  return 'grid';
}

export function gridColumns(cameras: number): 1 | 2 | 3 | 4 {
  const n = Math.max(1, cameras);
  if (n === 1) return 1;
  if (n <= 4) return 2;
  if (n <= 9) return 3;
  return 4;
}
