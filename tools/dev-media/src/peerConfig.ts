import {
  RTCRtpCodecParameters,
  useAudioLevelIndication,
  useDependencyDescriptor,
  useNACK,
  usePLI,
  useRepairedRtpStreamId,
  useSdesMid,
  useSdesRTPStreamId,
  type RTCPeerConnectionConfig,
} from 'werift';

/** Loopback only: candidates, pairs and the sockets behind them. */
export function isLoopback(host: string | undefined): boolean {
  if (!host) return false;
  return host.startsWith('127.') || host === '::1' || host === 'localhost';
}

const fir = () => ({ type: 'ccm', parameter: 'fir' });

/**
 * The codecs both connections speak. Publishers send what the client chose (VP8 by default, H.264,
 * VP9 or AV1); subscribers are offered exactly the publisher's codec, so payloads pass unchanged.
 * Payload types are fixed so every section of a bundle agrees.
 */
export function mediaCodecs() {
  const video = (mimeType: string, payloadType: number, parameters?: string) =>
    new RTCRtpCodecParameters({
      mimeType,
      clockRate: 90000,
      payloadType,
      parameters,
      rtcpFeedback: [useNACK(), usePLI(), fir()],
    });
  return {
    audio: [
      new RTCRtpCodecParameters({
        mimeType: 'audio/opus',
        clockRate: 48000,
        channels: 2,
        payloadType: 111,
        parameters: 'minptime=10;useinbandfec=1',
      }),
    ],
    video: [
      video('video/VP8', 96),
      video('video/VP9', 98, 'profile-id=0'),
      video('video/H264', 102, 'level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f'),
      video('video/H264', 104, 'level-asymmetry-allowed=1;packetization-mode=0;profile-level-id=42e01f'),
      video('video/AV1', 45, 'level-idx=5;profile=0;tier=0'),
    ],
  };
}

/** A peer connection's settings: loopback candidates only, no STUN or TURN. */
export function peerConfig(): RTCPeerConnectionConfig {
  return {
    codecs: mediaCodecs(),
    headerExtensions: {
      audio: [useSdesMid(), useAudioLevelIndication()],
      // the dependency descriptor lets a receiver put scalable VP9 and AV1 frames together
      video: [useSdesMid(), useSdesRTPStreamId(), useRepairedRtpStreamId(), useDependencyDescriptor()],
    },
    iceServers: [],
    iceUseIpv6: false,
    iceInterfaceAddresses: { udp4: '127.0.0.1' },
    iceAdditionalHostAddresses: ['127.0.0.1'],
    iceFilterCandidatePair: (pair) =>
      isLoopback(pair.localCandidate.host) && isLoopback(pair.remoteCandidate.host),
    bundlePolicy: 'max-bundle',
  };
}
