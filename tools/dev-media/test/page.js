// A participant as the web client is one: the same room options, camera and microphone on entry,
// every remote video shown in a visible element. Tests read `window.zc`.
const LK = window.LivekitClient;

const zc = {
  room: null,
  events: [],
  chat: [],
  legacyChat: [],
  speaking: {},
  error: null,
};
window.zc = zc;

function roomOptions() {
  const { VideoPresets } = LK;
  return {
    dynacast: true,
    adaptiveStream: { pauseVideoInBackground: true },
    videoCaptureDefaults: { resolution: { width: 1280, height: 720, frameRate: 30, aspectRatio: 16 / 9 } },
    publishDefaults: {
      simulcast: true,
      videoCodec: 'vp8',
      videoSimulcastLayers: [VideoPresets.h180, VideoPresets.h360, VideoPresets.h720],
      videoEncoding: { maxBitrate: 1_700_000, maxFramerate: 30 },
      degradationPreference: 'balanced',
      backupCodec: false,
      stopMicTrackOnMute: false,
    },
  };
}

zc.join = async (url, token, { publish = true, codec } = {}) => {
  const options = roomOptions();
  if (codec) {
    options.publishDefaults.videoCodec = codec;
    options.publishDefaults.simulcast = codec === 'vp8' || codec === 'h264';
  }
  const room = new LK.Room(options);
  zc.room = room;
  const E = LK.RoomEvent;
  room
    .on(E.ParticipantConnected, (p) => zc.events.push(['joined', p.identity]))
    .on(E.ParticipantDisconnected, (p) => zc.events.push(['left', p.identity]))
    .on(E.TrackUnpublished, (pub, p) => zc.events.push(['unpublished', p.identity, pub.source]))
    .on(E.TrackMuted, (pub, p) => zc.events.push(['muted', p.identity, pub.source]))
    .on(E.TrackUnmuted, (pub, p) => zc.events.push(['unmuted', p.identity, pub.source]))
    .on(E.Disconnected, (reason) => zc.events.push(['disconnected', reason ?? null]))
    .on(E.ActiveSpeakersChanged, (speakers) => {
      for (const id of Object.keys(zc.speaking)) zc.speaking[id] = false;
      for (const s of speakers) zc.speaking[s.identity] = true;
    })
    .on(E.DataReceived, (payload, participant, kind, topic) => {
      if (topic !== 'lk-chat-topic') return;
      const msg = JSON.parse(new TextDecoder().decode(payload));
      zc.legacyChat.push({ from: participant?.identity ?? null, message: msg.message });
    })
    .on(E.TrackSubscribed, (track, pub, p) => {
      zc.events.push(['subscribed', p.identity, pub.source]);
      if (track.kind !== 'video') return;
      const el = track.attach();
      el.dataset.identity = p.identity;
      el.dataset.source = pub.source;
      el.muted = true;
      document.getElementById('videos').appendChild(el);
    })
    .on(E.TrackUnsubscribed, (track) => track.detach().forEach((el) => el.remove()));
  room.registerTextStreamHandler('lk.chat', async (reader, info) => {
    const text = await reader.readAll();
    zc.chat.push({ from: info.identity, message: text });
  });
  await room.connect(url, token);
  if (publish) await room.localParticipant.enableCameraAndMicrophone();
  return { sid: room.localParticipant.sid, identity: room.localParticipant.identity };
};

/** Video frames decoded per remote participant and source, from the receivers' statistics. */
zc.framesDecoded = async () => {
  const out = {};
  for (const p of zc.room.remoteParticipants.values()) {
    for (const pub of p.trackPublications.values()) {
      const track = pub.videoTrack;
      if (!track?.receiver) continue;
      const stats = await track.receiver.getStats();
      let frames = 0;
      stats.forEach((s) => {
        if (s.type === 'inbound-rtp') frames += s.framesDecoded ?? 0;
      });
      out[`${p.identity}/${pub.source}`] = frames;
    }
  }
  return out;
};

zc.state = () => ({
  state: zc.room?.state,
  numParticipants: zc.room?.numParticipants,
  remotes: [...(zc.room?.remoteParticipants.values() ?? [])].map((p) => ({
    identity: p.identity,
    name: p.name,
    tracks: [...p.trackPublications.values()].map((t) => ({ source: t.source, subscribed: t.isSubscribed, muted: t.isMuted })),
  })),
});

zc.sendChat = async (text) => {
  await zc.room.localParticipant.sendText(text, { topic: 'lk.chat' });
  const legacy = { id: String(Date.now()), timestamp: Date.now(), message: text, ignoreLegacy: true };
  await zc.room.localParticipant.publishData(new TextEncoder().encode(JSON.stringify(legacy)), {
    reliable: true,
    topic: 'lk-chat-topic',
  });
};

zc.setMic = (on) => zc.room.localParticipant.setMicrophoneEnabled(on);
zc.setCamera = (on) => zc.room.localParticipant.setCameraEnabled(on);
zc.shareScreen = (on) => zc.room.localParticipant.setScreenShareEnabled(on, { audio: false });
zc.unpublishCamera = async () => {
  const pub = zc.room.localParticipant.getTrackPublication(LK.Track.Source.Camera);
  if (pub?.track) await zc.room.localParticipant.unpublishTrack(pub.track);
};
zc.leave = () => zc.room.disconnect();

/** Tries to connect and reports how it failed. */
zc.tryJoin = async (url, token) => {
  const room = new LK.Room(roomOptions());
  try {
    await room.connect(url, token);
    await room.disconnect();
    return { ok: true };
  } catch (err) {
    return { ok: false, message: String(err?.message ?? err), reason: LK.ConnectionErrorReason[err?.reason] ?? null, status: err?.status ?? null };
  }
};

