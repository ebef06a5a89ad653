import { useLocalParticipant } from '@livekit/components-react';
import { useCallback } from 'react';

export type DeviceKind = 'mic' | 'cam' | 'screen';

/**
 * The local participant's microphone, camera and screen flags, and toggles that ask for the
 * opposite of the flag shown. A refusal, a missing device or a cancelled picker is not reported:
 * the flags keep showing the participant's real state.
 */
export function useDeviceToggles() {
  const { localParticipant, isMicrophoneEnabled, isCameraEnabled, isScreenShareEnabled } = useLocalParticipant();

  const toggle = useCallback(
    async (kind: DeviceKind) => {
      try {
        if (kind === 'mic') await localParticipant.setMicrophoneEnabled(!isMicrophoneEnabled);
        else if (kind === 'cam') await localParticipant.setCameraEnabled(!isCameraEnabled);
        else await localParticipant.setScreenShareEnabled(!isScreenShareEnabled);
      } catch {
        // nothing to show: the button follows the participant's real state
      }
    },
    [localParticipant, isMicrophoneEnabled, isCameraEnabled, isScreenShareEnabled],
  );

  return { mic: isMicrophoneEnabled, cam: isCameraEnabled, screen: isScreenShareEnabled, toggle };
}
