// Every text this backend shows to people, in one place. The web client displays the "error"
// member of a failed answer as is.
export const texts = {
  badJson: 'Некорректный запрос: ожидается JSON-объект',
  badField: (field: string) => `Некорректное поле «${field}»`,
  tooLarge: 'Слишком большой запрос',
  notFound: 'Не найдено',
  methodNotAllowed: 'Метод не поддерживается',
  internal: 'Внутренняя ошибка сервера',

  loginMissing: 'Укажите e-mail и пароль',
  loginWrong: 'Неверный e-mail или пароль',
  notSignedIn: 'Не выполнен вход',
  notSignedInSso: 'Не выполнен вход через SSO',

  roomMissing: 'Укажите название комнаты',
  roomTooLong: 'Название комнаты длиннее 64 символов',
  roomBadChars: 'Название комнаты может содержать только буквы, цифры, дефис и подчёркивание',
  nameTooLong: 'Имя длиннее 64 символов',
  codeRequired: 'Для входа в эту комнату нужен код приглашения',
  codeWrong: 'Неверный код приглашения',
  roomNotFound: 'Комната не найдена',
  roomNotActive: 'Комната не найдена или уже завершена',
  roomStillBusy: 'В комнате ещё есть участники',
  guestName: 'Гость',
  defaultOrganizer: 'Организатор',

  ssoParamsMissing: 'Не хватает параметров входа',
  ssoCodeInvalid: 'Код входа недействителен или устарел',
  ssoStateMismatch: 'Сеанс входа не совпадает, начните вход заново',

  idpProvider: 'Zorvik ID',
  idpTitle: 'Вход в Zorvik ID',
  idpLead: 'Тестовый поставщик входа для разработки Zorvik Call',
  idpName: 'Имя',
  idpEmail: 'E-mail',
  idpSubmit: 'Войти',
  idpBadRequest: 'Некорректный запрос входа',
  idpNameMissing: 'Укажите имя',
  idpEmailMissing: 'Укажите e-mail',
} as const;
