// The room options of every entry and the one of them that is the user's: the video codec.
import { VideoPresets, type RoomOptions } from 'livekit-client';
import { roomTexts } from './roomTexts';

export type VideoCodecPreference = 'vp8' | 'h264' | 'vp9' | 'av1';

/** In the order the devices dialog offers them. */
export const VIDEO_CODECS: readonly VideoCodecPreference[] = ['vp8', 'h264', 'vp9', 'av1'];

const CODEC_KEY = 'zc_video_codec';

const LABELS: Record<VideoCodecPreference, string> = {
  vp8: roomTexts.codecVp8,
  h264: roomTexts.codecH264,
  vp9: roomTexts.codecVp9,
  av1: roomTexts.codecAv1,
};

const isCodec = (value: unknown): value is VideoCodecPreference =>
  typeof value === 'string' && (VIDEO_CODECS as readonly string[]).includes(value);

/** The stored codec; anything missing, unreadable or foreign is "vp8". */
export function readVideoCodec(): VideoCodecPreference {
  try {
    const stored = window.localStorage.getItem(CODEC_KEY);
    return isCodec(stored) ? stored : 'vp8';
  } catch {
    return 'vp8';
  }
}

export function storeVideoCodec(value: VideoCodecPreference): void {
  try {
    window.localStorage.setItem(CODEC_KEY, value);
  } catch {
    // storage refused (private mode, quota): the choice lasts for this dialog only
  }
}

export function codecLabel(value: string): string | undefined {
  return isCodec(value) ? LABELS[value] : undefined;
}

/** A fresh options value with the codec stored now. VP9 and AV1 go out as one scalable stream. */
export function buildRoomOptions(): RoomOptions {
  const codec = readVideoCodec();
  return {
    dynacast: true,
    adaptiveStream: { pauseVideoInBackground: true },
    videoCaptureDefaults: {
      resolution: { width: 1280, height: 720, frameRate: 30, aspectRatio: 16 / 9 },
    },
    publishDefaults: {
      simulcast: codec !== 'vp9' && codec !== 'av1',
      videoCodec: codec,
      videoSimulcastLayers: [VideoPresets.h180, VideoPresets.h360, VideoPresets.h720],
      videoEncoding: { maxBitrate: 1_700_000, maxFramerate: 30 },
      degradationPreference: 'balanced',
      backupCodec: false,
      stopMicTrackOnMute: false,
    },
  };
}
