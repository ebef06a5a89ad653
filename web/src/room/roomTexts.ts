// Every Russian text of the conference room, in one place.
export const roomTexts = {
  // top bar
  invite: 'Пригласить',
  participants: 'Участники',
  titleSeparator: ' — ',

  // countdown
  timerPrefix: '⏱ ',
  timerGuestTitle: (minutes: number) => `Гостевая конференция ограничена ${minutes} минутами`,
  timerLimitTitle: 'Ограничение по времени',

  // invitation dialog
  inviteTitle: 'Пригласить участников',
  inviteSub: 'Отправьте гостю код или ссылку',
  inviteFailed: 'Не удалось создать код',
  inviteCodeLabel: 'Код приглашения',
  inviteCopy: 'Скопировать приглашение',
  inviteCopied: '✓ Скопировано',
  inviteClose: 'Закрыть',
  inviteRoomLine: 'Комната: ',
  inviteLinkLine: 'Ссылка: ',
  inviteCodeLine: 'Код: ',

  // stage
  tileUnpin: 'Двойной клик — вернуть обычную раскладку',
  tileExpand: 'Двойной клик — развернуть',
  tileFullscreen: 'Двойной клик — развернуть на весь экран',

  // control bar
  micOff: 'Выключить микрофон',
  micOn: 'Включить микрофон',
  micLabel: 'Микрофон',
  micOffLabel: 'Вкл. микрофон',
  camOff: 'Выключить камеру',
  camOn: 'Включить камеру',
  camLabel: 'Камера',
  camOffLabel: 'Вкл. камеру',
  screenTitle: 'Показ экрана',
  screenSharing: 'Идёт показ',
  screenStart: 'Показать экран',
  devices: 'Устройства',
  chat: 'Чат',
  leave: 'Выйти',
  viewSwitch: 'Режим раскладки',
  viewGrid: 'Сетка — все участники одинакового размера',
  viewSpotlight: 'Увеличенный — один участник крупно, остальные в полосе',
  viewAuto: 'Авто — говорящий крупно, при диалоге нескольких — сетка',

  // devices dialog
  devicesSub: 'Выберите камеру и микрофон',
  deviceCamera: 'Камера',
  deviceMicrophone: 'Микрофон',
  codecLabel: 'Кодек видео (применится при следующем входе)',
  codecVp8: 'VP8 (совместимый, низкий CPU)',
  codecH264: 'H.264 (аппаратное ускорение)',
  codecVp9: 'VP9 (SVC, эффективный, выше CPU)',
  codecAv1: 'AV1 (SVC, лучший, высокий CPU)',
  devicesDone: 'Готово',

  // chat
  chatClose: 'Закрыть',
  chatCloseMark: '✕',
  chatEmpty: 'Сообщений пока нет',
  chatPlaceholder: 'Сообщение…',
  chatSend: 'Отправить',
  chatSendMark: '➤',

  // participants
  participantsTitle: 'Участники · ',
  mutedMark: '🔇',
} as const;
