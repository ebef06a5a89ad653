import { ParticipantTile, useTracks, type TrackReferenceOrPlaceholder } from '@livekit/components-react';
import { Track } from 'livekit-client';
import { roomTexts } from '../roomTexts';
import { chooseView, gridColumns, type ViewMode } from './stageLayout';
import { useStageState } from './useStageState';

// Screen shares only when published; a camera entry for everyone, with or without a camera.
const SOURCES = [
  { source: Track.Source.ScreenShare, withPlaceholder: false },
  { source: Track.Source.Camera, withPlaceholder: true },
];
const TRACK_OPTIONS = { onlySubscribed: false };

interface CameraEntry {
  identity: string;
  speaking: boolean;
  track: TrackReferenceOrPlaceholder;
}

const keyOf = (track: TrackReferenceOrPlaceholder) => `${track.participant.identity}:${track.source}`;
const speakingAttr = (on: boolean) => (on ? { 'data-speaking': 'true' } : {});

export function StageLayout({ viewMode = 'auto' }: { viewMode?: ViewMode }) {
  const tracks = useTracks(SOURCES, TRACK_OPTIONS);
  const screens = tracks.filter((t) => t.source === Track.Source.ScreenShare);
  const entries: CameraEntry[] = tracks
    .filter((t) => t.source === Track.Source.Camera)
    .map((track) => ({ identity: track.participant.identity, speaking: track.participant.isSpeaking, track }));
  const { cameras, speakers, pinned, pin, unpin, focus, mode } = useStageState(entries, viewMode);

  const pinnedEntry = pinned ? cameras.find((c) => c.identity === pinned) : undefined;
  const focusEntry = focus ? cameras.find((c) => c.identity === focus) : undefined;
  const view = chooseView({ hasScreenShare: screens.length > 0, pinnedHasCamera: !!pinnedEntry, mode, focusHasCamera: !!focusEntry });

  if (view === 'screen') {
    return (
      <div className="zc-grid zc-grid--screen">
        <ParticipantTile trackRef={screens[0]} />
      </div>
    );
  }
  if (view === 'pinned' && pinnedEntry) {
    return (
      <div className="zc-grid zc-grid--screen">
        <div className="zc-tile-wrap" title={roomTexts.tileUnpin} onDoubleClick={unpin}>
          <ParticipantTile trackRef={pinnedEntry.track} />
        </div>
      </div>
    );
  }
  if (view === 'spotlight' && focusEntry) {
    const others = cameras.filter((c) => c !== focusEntry);
    return (
      <div className="zc-grid zc-grid--spotlight">
        <div className="zc-spotlight-main" {...speakingAttr(speakers.has(focusEntry.identity))} title={roomTexts.tileUnpin} onDoubleClick={unpin}>
          <ParticipantTile trackRef={focusEntry.track} />
        </div>
        {others.length > 0 && (
          <div className="zc-spotlight-strip">
            {others.map((c) => (
              <div
                key={keyOf(c.track)}
                className="zc-tile-wrap zc-tile-wrap--small"
                {...speakingAttr(speakers.has(c.identity))}
                title={roomTexts.tileExpand}
                onDoubleClick={() => pin(c.identity)}
              >
                <ParticipantTile trackRef={c.track} />
              </div>
            ))}
          </div>
        )}
      </div>
    );
  }
  return (
    <div className="zc-grid" data-cols={gridColumns(cameras.length)}>
      {cameras.map((c) => (
        <div
          key={keyOf(c.track)}
          className="zc-tile-wrap"
          {...speakingAttr(speakers.has(c.identity))}
          title={roomTexts.tileFullscreen}
          onDoubleClick={() => pin(c.identity)}
        >
          <ParticipantTile trackRef={c.track} />
        </div>
      ))}
    </div>
  );
}
