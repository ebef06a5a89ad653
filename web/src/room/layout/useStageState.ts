import { useCallback, useEffect, useRef, useState } from 'react';
import {
  effectiveMode,
  focusIdentity,
  planSpeakerTimers,
  recordJoinOrder,
  sortByJoinOrder,
  speakerKey,
  stepSpeakers,
  withChanges,
  type CameraLike,
  type ViewMode,
} from './stageLayout';

/** A speaker leaves the set this long after it was first seen silent. */
export const SPEAKER_HOLD_MS = 600;
/** The automatic mode follows the speaker count once it stayed the same this long. */
export const AUTO_SETTLE_MS = 1600;

const NOBODY: ReadonlySet<string> = new Set();

/**
 * The stage's state for one stay: join order, the held speaker set, the pin and the automatic
 * mode's choice. `entries` are the camera entries in the track hook's order.
 */
export function useStageState<T extends CameraLike>(entries: readonly T[], viewMode: ViewMode) {
  const joinOrder = useRef(new Map<string, number>()).current;
  recordJoinOrder(joinOrder, entries.map((e) => e.identity));
  const cameras = sortByJoinOrder(entries, joinOrder);
  const latest = useRef(cameras);
  latest.current = cameras;

  const [speakers, setSpeakers] = useState<ReadonlySet<string>>(NOBODY);
  const [pinned, setPinned] = useState<string | null>(null);
  const [autoSpotlight, setAutoSpotlight] = useState(false);
  const timers = useRef(new Map<string, number>());
  const settle = useRef<number | undefined>(undefined);

  const key = speakerKey(cameras);
  useEffect(() => {
    const now = latest.current;
    const plan = planSpeakerTimers(now, new Set(timers.current.keys()));
    for (const id of plan.cancel) {
      window.clearTimeout(timers.current.get(id));
      timers.current.delete(id);
    }
    for (const id of plan.start) {
      const timer = window.setTimeout(() => {
        timers.current.delete(id);
        setSpeakers((set) => withChanges(set, [], [id]));
      }, SPEAKER_HOLD_MS);
      timers.current.set(id, timer);
    }
    setSpeakers((set) => stepSpeakers(set, now));
  }, [key]);

  const count = speakers.size;
  useEffect(() => {
    window.clearTimeout(settle.current);
    settle.current = undefined;
    if (viewMode !== 'auto') return;
    settle.current = window.setTimeout(() => {
      settle.current = undefined;
      setAutoSpotlight(count === 1);
    }, AUTO_SETTLE_MS);
  }, [count, viewMode]);

  useEffect(
    () => () => {
      for (const timer of timers.current.values()) window.clearTimeout(timer);
      timers.current.clear();
      window.clearTimeout(settle.current);
      settle.current = undefined;
    },
    [],
  );

  const pin = useCallback((identity: string) => setPinned(identity), []);
  const unpin = useCallback(() => setPinned(null), []);

  return {
    cameras,
    speakers,
    pinned,
    pin,
    unpin,
    focus: focusIdentity(pinned, cameras, speakers),
    mode: effectiveMode(viewMode, autoSpotlight),
  };
}
