// Every Russian text that the sign-in, lobby and root screens show, in one place.
export const texts = {
  // backend client
  apiIncompleteAnswer: 'Сервер вернул неполный ответ',
  apiLoginFailed: 'Не удалось войти',
  apiSsoStartFailed: 'Не удалось начать вход',
  apiStatusPrefix: 'Ошибка ',

  // application root
  joinFailed: 'Не удалось подключиться',
  ssoCallbackFailed: 'Ошибка входа через SSO',

  // brand
  defaultTagline: 'Видеоконференции',
  footerSuffix: ' · экосистема Zorvik',

  // welcome screen
  ssoButtonPrefix: 'Войти через ',
  ssoBusy: 'Переход…',
  ssoFailed: 'Ошибка входа',
  passwordChoice: 'Вход по паролю',
  guestChoice: 'Войти как гость',
  emailLabel: 'E-mail',
  emailPlaceholder: 'ivanov@company.ru',
  passwordLabel: 'Пароль',
  passwordPlaceholder: '••••••••',
  passwordSubmit: 'Войти',
  passwordBusy: 'Вход…',
  back: '← Назад',
  guestNote: 'Войдите по имени. Если встреча защищена кодом — его введёте на следующем шаге.',
  guestContinue: 'Продолжить как гость',

  // lobby
  signOut: 'Выйти',
  guestName: 'Гость',
  guestInitial: 'Г',
  roleAdmin: 'Администратор',
  roleEmployee: 'Сотрудник',
  roleGuest: 'Гостевой доступ',
  tabJoin: 'Войти',
  tabCreate: 'Создать',
  nameLabel: 'Ваше имя',
  namePlaceholder: 'Как вас представить',
  roomLabel: 'Комната',
  roomPlaceholder: 'Название комнаты',
  codeLabel: 'Код приглашения (если требуется)',
  codePlaceholder: '0000',
  previewChecking: 'Проверка камеры…',
  previewUnavailable: 'Камера недоступна — можно войти без неё',
  joinButton: 'Войти в комнату',
  joinBusy: 'Подключение…',
  createNote:
    'Введите название конференции. После входа вы сможете пригласить участников — в конференции будет кнопка «Пригласить» с кодом и ссылкой.',
  titleLabel: 'Название конференции',
  titlePlaceholder: 'Например: Планёрка отдела',
  titleHint: 'Можно на русском: буквы, цифры, дефис. Пробелы заменятся на дефис.',
  createButton: 'Создать и войти',
  createBusy: 'Создание…',
  recentTitle: 'Конференции',
  roomActiveTooltip: 'Войти в активную конференцию',
  roomEndedTooltip: 'Создать заново с этим именем',
  roomActive: '● активна',
  roomEnded: 'завершена',
  metaSeparator: ' · ',
  roomActiveMark: '→',
  roomEndedMark: '↻',

  // room
  roomLeave: 'Выйти',
} as const;
