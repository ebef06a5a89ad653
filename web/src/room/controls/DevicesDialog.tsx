import { MediaDeviceSelect } from '@livekit/components-react';
import { useState } from 'react';
import { codecLabel, readVideoCodec, storeVideoCodec, VIDEO_CODECS, type VideoCodecPreference } from '../roomOptions';
import { roomTexts } from '../roomTexts';

/** Cameras and microphones switch at once for the running call; the codec is stored for the next entry. */
export function DevicesDialog({ onClose }: { onClose: () => void }) {
  const [codec, setCodec] = useState<VideoCodecPreference>(readVideoCodec);
  const choose = (value: VideoCodecPreference) => {
    setCodec(value);
    storeVideoCodec(value);
  };
  return (
    <div className="zc-modal-backdrop" onClick={onClose}>
      <div className="zc-modal" onClick={(event) => event.stopPropagation()}>
        <h3 className="zc-modal__title">{roomTexts.devices}</h3>
        <p className="zc-modal__sub">{roomTexts.devicesSub}</p>
        <div className="zc-field">
          <label className="zc-label">{roomTexts.deviceCamera}</label>
          <MediaDeviceSelect kind="videoinput" />
        </div>
        <div className="zc-field">
          <label className="zc-label">{roomTexts.deviceMicrophone}</label>
          <MediaDeviceSelect kind="audioinput" />
        </div>
        <div className="zc-field">
          <label className="zc-label" htmlFor="zc-codec">{roomTexts.codecLabel}</label>
          <select id="zc-codec" className="zc-input" value={codec} onChange={(event) => choose(event.target.value as VideoCodecPreference)}>
            {VIDEO_CODECS.map((value) => (
              <option key={value} value={value}>{codecLabel(value)}</option>
            ))}
          </select>
        </div>
        <button type="button" className="zc-btn" onClick={onClose}>{roomTexts.devicesDone}</button>
      </div>
    </div>
  );
}
