import { useCallback, useEffect, useRef, useState } from 'react';
import { texts } from '../lib/texts';

/**
 * A camera stream for the lobby's preview. The stream lives outside rendering so that it can
 * be stopped when the lobby goes away, which frees the camera for the room.
 */
export function useCameraPreview() {
  const stream = useRef<MediaStream | null>(null);
  const [ready, setReady] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let gone = false;
    const devices = navigator.mediaDevices;
    if (devices?.getUserMedia) {
      devices.getUserMedia({ video: true, audio: false }).then(
        (media) => {
          if (gone) {
            media.getTracks().forEach((track) => track.stop());
            return;
          }
          stream.current = media;
          setReady(true);
        },
        () => {
          if (!gone) setError(texts.previewUnavailable);
        },
      );
    }
    return () => {
      gone = true;
      stream.current?.getTracks().forEach((track) => track.stop());
      stream.current = null;
    };
  }, []);

  // Each newly shown video element gets the kept stream.
  const videoRef = useCallback((video: HTMLVideoElement | null) => {
    if (video && stream.current) {
      video.muted = true;
      video.srcObject = stream.current;
    }
  }, []);

  return { ready, error, videoRef };
}
