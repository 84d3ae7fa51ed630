<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ru_RU">
<context>
    <name>EmailForInviteDialog</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Приглашение новой команды в Korvain</source>
        <translation>Inviting a new team at Korvain</translation>
    </message>
    <message>
        <source>Email: </source>
        <translation>Email: </translation>
    </message>
    <message>
        <source>Язык письма: </source>
        <translation>Language: </translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>Отправить</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>pincode</name>
    <message>
        <source>Неверный логин или пароль</source>
        <translation>Wrong login or password</translation>
    </message>
    <message>
        <source>Введите пароль</source>
        <translation>Enter password</translation>
    </message>
    <message>
        <source>Пароль не может быть пустым</source>
        <translation>The password cannot be empty</translation>
    </message>
    <message>
        <source>Ок</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Log out</translation>
    </message>
</context>
<context>
    <name>ServerEditor</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Редактирование серверов</source>
        <translation>Edit server</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Редактировать</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Добавление сервера</source>
        <translation>Add server</translation>
    </message>
    <message>
        <source>Адрес сервера:</source>
        <translation>Server address:</translation>
    </message>
    <message>
        <source>Редактирование сервера</source>
        <translation>Edit server</translation>
    </message>
    <message>
        <source>Удаление сервера</source>
        <translation>Server removal</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите удалить этот сервер из списка?</source>
        <translation>Are you sure you want to remove this server from the list?</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>ServerSelector</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Выбор сервера</source>
        <translation>Server selection</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Редактирование списка серверов&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Edit server list&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Подключиться</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>TextField</name>
    <message>
        <source>Cut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
</context>
<context>
    <name>Wnd_Auth</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Вход</source>
        <translation>Enter</translation>
    </message>
    <message>
        <source>Логин</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Забыли пароль?</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>Регистрация</source>
        <translation>Registration</translation>
    </message>
    <message>
        <source>Выбор сервера</source>
        <translation>Server selection</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Неизвестная сессия</source>
        <translation>Unknown session</translation>
    </message>
    <message>
        <source>Логин не введен</source>
        <translation>Login is not entered</translation>
    </message>
    <message>
        <source>Пароль не введен</source>
        <translation>Password is not entered</translation>
    </message>
</context>
<context>
    <name>Wnd_Loading</name>
    <message>
        <source>Неизвестная сессия</source>
        <translation>Unknown session</translation>
    </message>
</context>
<context>
    <name>wnd_loading</name>
    <message>
        <source>Отключиться</source>
        <translation>Disconnect</translation>
    </message>
</context>
<context>
    <name>Wnd_PinCode</name>
    <message>
        <source>Неизвестная сессия</source>
        <translation>Unknown session</translation>
    </message>
</context>
<context>
    <name>Wnd_Registration</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Регистрация</source>
        <translation>Registration</translation>
    </message>
    <message>
        <source>Отображамое имя</source>
        <translation>Display name</translation>
    </message>
    <message>
        <source>Логин</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Повторите пароль</source>
        <translation>Reenter password</translation>
    </message>
    <message>
        <source>Зарегистрироваться</source>
        <translation>Registrate</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Недопустимая длина имени</source>
        <translation>Invalid name length</translation>
    </message>
    <message>
        <source>Недопустимая длина логина</source>
        <translation>Invalid login length</translation>
    </message>
    <message>
        <source>Пароли не совпадают</source>
        <translation>Passwords do not match</translation>
    </message>
    <message>
        <source>Пароль должен содержать хотя бы %1 символов</source>
        <translation>The password must contain at least %1 characters</translation>
    </message>
    <message>
        <source>Пароль не может быть короче 8 символов и обязательно должен содержать большие буквы, маленькие буквы и цифры. Используйте только буквы (az, A–Z), цифры и символы</source>
        <translation>The password must be at least 8 characters long and must contain upper-case letters, lower-case letters and digits. Use only letters (a–z, A–Z), digits and the characters</translation>
    </message>
    <message>
        <source>Пользователь с таким логином уже существует</source>
        <translation>A user with this login already exists</translation>
    </message>
    <message>
        <source>Пользователь с таким eMail уже существует</source>
        <translation>A user with this e-mail already exists</translation>
    </message>
    <message>
        <source>Пароль не может быть пустым</source>
        <translation>The password cannot be empty</translation>
    </message>
    <message>
        <source>Имя не может быть пустым</source>
        <translation>The name cannot be empty</translation>
    </message>
    <message>
        <source>Приглашение не действительно</source>
        <translation>The invitation is not valid</translation>
    </message>
</context>
<context>
    <name>Wnd_RegistrationCode</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Регистрация</source>
        <translation>Registration</translation>
    </message>
    <message>
        <source>Код регистрации</source>
        <translation>Registration code</translation>
    </message>
    <message>
        <source>Далее</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Неверный код регистрации!</source>
        <translation>Invalid registration code!</translation>
    </message>
    <message>
        <source>Минимальная длина кода регистрации %1 символов.</source>
        <translation>The registration code must be at least %1 characters long.</translation>
    </message>
    <message>
        <source>Превышена максимальная длина кода регистрации.</source>
        <translation>The registration code is too long.</translation>
    </message>
</context>
<context>
    <name>Wnd_ResetPwd</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Восстановление пароля</source>
        <translation>Restore password</translation>
    </message>
    <message>
        <source>Почта</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>Отправить</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Проверочный код</source>
        <translation>Verification code</translation>
    </message>
    <message>
        <source>Новый пароль</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>Подтверждение пароля</source>
        <translation>Confirm password</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Пожалуйста, введите email.</source>
        <translation>Please enter your email.</translation>
    </message>
    <message>
        <source>Заполните все поля!</source>
        <translation>Fill in all the fields!</translation>
    </message>
    <message>
        <source>Минимальная длина пароля %1 символов.</source>
        <translation>The password must be at least %1 characters long.</translation>
    </message>
    <message>
        <source>Пароли не совпадают!</source>
        <translation>Passwords do not match!</translation>
    </message>
    <message>
        <source>Ошибка в email!</source>
        <translation>Email error!</translation>
    </message>
    <message>
        <source>Ошибка в сохранении пароля!</source>
        <translation>The password could not be saved!</translation>
    </message>
</context>
<context>
    <name>WSClient</name>
    <message>
        <source>Невалидный адрес сервера</source>
        <translation>Invalid server address</translation>
    </message>
    <message>
        <source>Сервер не отвечает. Проверьте адрес сервера и подключение к интернету и повторите попытку.</source>
        <translation>The server is not responding. Check the server address and your internet connection, then try again.</translation>
    </message>
</context>
<context>
    <name>ContactListWidgetV2</name>
    <message>
        <source>Cоздать групповой чат</source>
        <translation>Create a group chat</translation>
    </message>
    <message>
        <source>Создать группу</source>
        <translation>Create group</translation>
    </message>
    <message>
        <source>Подтверждение действия</source>
        <translation>Confirmation of action</translation>
    </message>
    <message>
        <source>Добавить пользователя в список контактов и отправить запрос на авторизацию?</source>
        <translation>Add user to contact list and send authorization request?</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Переместить в группу</source>
        <translation>Move to group</translation>
    </message>
    <message>
        <source>Очистить переписку</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>Пометить как прочитанное</source>
        <translation>Mark as read</translation>
    </message>
    <message>
        <source>Запросить авторизацию</source>
        <translation>Request auth</translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Редактировать чат</source>
        <translation>Edit chat</translation>
    </message>
    <message>
        <source>Удалить чат</source>
        <translation>Delete chat</translation>
    </message>
    <message>
        <source>Покинуть чат</source>
        <translation>Leave chat</translation>
    </message>
    <message>
        <source>Информация о чате</source>
        <translation>Chat info</translation>
    </message>
    <message>
        <source>Добавить в контакт-лист</source>
        <translation>Add to contact-list</translation>
    </message>
    <message>
        <source>Удаление контакта</source>
        <translation>Deleting a contact</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите удалить контакт?</source>
        <translation>Are you sure you want to delete a contact?</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите очистить историю переписки?</source>
        <translation>Are you sure you want to clear your chat history</translation>
    </message>
    <message>
        <source>Удаление чата</source>
        <translation>Delete chat</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите удалить чат?</source>
        <translation>You sure you want to delete the chat?</translation>
    </message>
    <message>
        <source>Чаты</source>
        <translation>Chats</translation>
    </message>
    <message>
        <source>Найдено локально</source>
        <translation>Found locally</translation>
    </message>
    <message>
        <source>Найдено Глобально</source>
        <translation>Found globally</translation>
    </message>
</context>
<context>
    <name>ZdSearchItemView</name>
    <message>
        <source>нет в списке контактов</source>
        <translation>not in contact list</translation>
    </message>
</context>
<context>
    <name>ContactSelectionWidget</name>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
</context>
<context>
    <name>ZDGroupDialog</name>
    <message>
        <source>Добавление группы</source>
        <translation>Add group</translation>
    </message>
    <message>
        <source>Новая группа</source>
        <translation>New group</translation>
    </message>
    <message>
        <source>Переименовать группу</source>
        <translation>Rename group</translation>
    </message>
    <message>
        <source>Название группы</source>
        <translation>Group name</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SubscribeRequestDialog</name>
    <message>
        <source>Запрос авторизации</source>
        <translation>Request auth</translation>
    </message>
    <message>
        <source>Запрос на авторизацию контакта</source>
        <translation>Request contact auth</translation>
    </message>
    <message>
        <source>Введите сообщение</source>
        <translation>Enter message</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Отправить</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>SubscribeRequestDialog.Title_long_msg</source>
        <translation>Message too long</translation>
    </message>
    <message>
        <source>SubscribeRequestDialog.long_msg</source>
        <translation>Maximum message length exceeded</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Контакты</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Чаты</source>
        <translation>Chats</translation>
    </message>
    <message>
        <source>Админ</source>
        <translation>Admin</translation>
    </message>
    <message>
        <source>Файлы</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Заметки</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Неизвестная команда авторизации</source>
        <translation>Unknown authorisation command</translation>
    </message>
</context>
<context>
    <name>AppSystemTray</name>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Вам пришел новый файл в групповом чате</source>
        <translation>You have received a new file in a group chat</translation>
    </message>
    <message>
        <source>У вас новое сообщение в групповом чате</source>
        <translation>You have a new message in a group chat</translation>
    </message>
    <message>
        <source>Вам пришел новый файл</source>
        <translation>You have received a new file</translation>
    </message>
    <message>
        <source>К вам поступил запрос авторизации</source>
        <translation>You have received an authorisation request</translation>
    </message>
    <message>
        <source>У вас новое сообщение</source>
        <translation>You have a new message</translation>
    </message>
    <message>
        <source>Новое сообщение</source>
        <translation>New message</translation>
    </message>
</context>
<context>
    <name>ConnectionAlertWidget</name>
    <message>
        <source>Ошибка соединения.</source>
        <translation>Connection error.</translation>
    </message>
    <message>
        <source>Переподключение через:</source>
        <translation>Reconnect after:</translation>
    </message>
    <message>
        <source>ОТКЛЮЧИТЬСЯ</source>
        <translation>DISCONNECT</translation>
    </message>
    <message>
        <source>ПОДКЛЮЧИТЬСЯ</source>
        <translation>CONNECT</translation>
    </message>
</context>
<context>
    <name>UpdateAlertWidget</name>
    <message>
        <source>Доступно обновление</source>
        <translation>An update is available.</translation>
    </message>
    <message>
        <source>При перезапуске Korvain обновится автоматически</source>
        <translation>When restarting, Korvain will update automatically</translation>
    </message>
    <message>
        <source>ОБНОВИТЬ</source>
        <translation>UPDATE</translation>
    </message>
</context>
<context>
    <name>SecurityWidget</name>
    <message>
        <source>Безопасность</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>Запрашивать пароль при сворачивании</source>
        <translation>Ask for password when minimizing</translation>
    </message>
    <message>
        <source>Автосворачивание</source>
        <translation>Auto-minimizing</translation>
    </message>
    <message>
        <source>В панель задач</source>
        <translation>To task bar</translation>
    </message>
    <message>
        <source>Таймаут сворачивания</source>
        <translation>Wrap timeout</translation>
    </message>
    <message>
        <source> сек</source>
        <translation> secs</translation>
    </message>
    <message>
        <source>В системный трей</source>
        <translation>To system tray</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Пароль под принуждением</source>
        <translation>Block password</translation>
    </message>
    <message>
        <source>Текущий пароль</source>
        <translation>Current password</translation>
    </message>
    <message>
        <source>Подтверждение пароля под принуждением</source>
        <translation>Confirm block password</translation>
    </message>
    <message>
        <source>Обновлять приложение</source>
        <translation>Enable updates</translation>
    </message>
    <message>
        <source>Активные сессии</source>
        <translation>Active sessions</translation>
    </message>
    <message>
        <source>Текущая сессия:</source>
        <translation>Current session:</translation>
    </message>
    <message>
        <source>Активные сессии:</source>
        <translation>Active sessions:</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Настройки сохранены.</source>
        <translation>Settings saved.</translation>
    </message>
    <message>
        <source>Введите текущий пароль</source>
        <translation>Enter the current password</translation>
    </message>
    <message>
        <source>Введите пароль под принуждением</source>
        <translation>Enter the block password</translation>
    </message>
    <message>
        <source>Введите подтверждение пароля под принуждением</source>
        <translation>Confirm the block password</translation>
    </message>
    <message>
        <source>Пароли под принуждением не совпадают</source>
        <translation>The block passwords do not match</translation>
    </message>
    <message>
        <source>Пароль под принуждением не может совпадать с текущем паролем</source>
        <translation>The block password must differ from the current password</translation>
    </message>
    <message>
        <source>Недопустимые символы в пароле под принуждением</source>
        <translation>Invalid characters in the block password</translation>
    </message>
    <message>
        <source>Неверный текущий пароль</source>
        <translation>Wrong current password</translation>
    </message>
    <message>
        <source>Пароль под принуждением успешно изменен</source>
        <translation>Block password changed</translation>
    </message>
    <message>
        <source>Неизвестная ошибка при сохранении пароля под принуждением</source>
        <translation>Unknown error while saving the block password</translation>
    </message>
    <message>
        <source>Ошибка списка сессий</source>
        <translation>Session list error</translation>
    </message>
    <message>
        <source>Код ошибки: %1</source>
        <translation>Error code: %1</translation>
    </message>
    <message>
        <source>Ошибка деактивации сессии</source>
        <translation>Session deactivation error</translation>
    </message>
</context>
<context>
    <name>SessionItemView</name>
    <message>
        <source>Девайс</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>ip</source>
        <translation>ip</translation>
    </message>
    <message>
        <source>последнии действия</source>
        <translation>last activity</translation>
    </message>
</context>
<context>
    <name>SessionView</name>
    <message>
        <source>Деактивировать</source>
        <translation>Deactivate</translation>
    </message>
</context>
<context>
    <name>AccountWidget</name>
    <message>
        <source>Настройки профиля</source>
        <translation>Profile settings</translation>
    </message>
    <message>
        <source>Отображаемое имя</source>
        <translation>Display name</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Старый пароль</source>
        <translation>Old password</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Новый пароль</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>Подтверждения пароля</source>
        <translation>Confirm password</translation>
    </message>
    <message>
        <source>Подтверждение пароля</source>
        <translation>Confirm password</translation>
    </message>
    <message>
        <source>Адрес сервера</source>
        <translation>Server address</translation>
    </message>
    <message>
        <source>Поделиться контактом:</source>
        <translation>Share сontact:</translation>
    </message>
    <message>
        <source>Создать код</source>
        <translation>Create code</translation>
    </message>
    <message>
        <source>Этот код поможет другому пользователю найти и добавить вас в его список контактов.</source>
        <translation>This code will help another user find and add you to their contact list.</translation>
    </message>
    <message>
        <source>Пригласить новую Команду: </source>
        <translation>Invite a new Team: </translation>
    </message>
    <message>
        <source>Пригласить</source>
        <translation>Invite</translation>
    </message>
    <message>
        <source>Этот код приглашения поможет новому пользователю создать свою Команду в Korvain и начать общаться с вами.</source>
        <translation>This invitation code will help a new user create their Team in Korvain and start chatting with you.</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Недопустимая длина имени</source>
        <translation>Username length is unacceptable</translation>
    </message>
    <message>
        <source>Введите старый пароль</source>
        <translation>Enter the old password</translation>
    </message>
    <message>
        <source>Введите новый пароль еще раз</source>
        <translation>Enter the new password again</translation>
    </message>
    <message>
        <source>Введите новый пароль</source>
        <translation>Enter a new password</translation>
    </message>
    <message>
        <source>Пароль слишком короткий</source>
        <translation>The password is too short</translation>
    </message>
    <message>
        <source>Недопустимые символы в пароле</source>
        <translation>Invalid characters in the password</translation>
    </message>
    <message>
        <source>Новый пароль совпадает с старым</source>
        <translation>The new password is the same as the old one</translation>
    </message>
    <message>
        <source>Пароли не совпадают</source>
        <translation>Passwords do not match</translation>
    </message>
    <message>
        <source>Введите адрес сервера</source>
        <translation>Enter the server address</translation>
    </message>
    <message>
        <source>Настройки сохранены</source>
        <translation>Settings saved</translation>
    </message>
    <message>
        <source>Пароль под принуждением должен отличаться от пароля аккаунта</source>
        <translation>The block password must differ from the account password</translation>
    </message>
    <message>
        <source>Неправильный пароль текущего пользователя</source>
        <translation>Wrong password of the current user</translation>
    </message>
    <message>
        <source>Пустой пароль не может быть принят</source>
        <translation>An empty password cannot be accepted</translation>
    </message>
    <message>
        <source>Пустой приватный ключ не может быть принят</source>
        <translation>An empty private key cannot be accepted</translation>
    </message>
    <message>
        <source>Выберете файл</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>(*.png *.jpg)</source>
        <translation>(*.png *.jpg)</translation>
    </message>
    <message>
        <source>Код скопирован в буфер обмена</source>
        <translation>The code has been copied to the clipboard</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Не удалось отправить приглашение</source>
        <translation>Could not send the invitation</translation>
    </message>
    <message>
        <source>Приглашение успешно отправлено</source>
        <translation>The invitation has been sent</translation>
    </message>
</context>
<context>
    <name>SettingsWidget</name>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Аккаунт</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Безопасность</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>Язык</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Звонки</source>
        <translation>Calls</translation>
    </message>
    <message>
        <source>Версия Korvain: %1</source>
        <translation>Korvain version: %1</translation>
    </message>
    <message>
        <source>Версия сервера: %1</source>
        <translation>Server version: %1</translation>
    </message>
    <message>
        <source>Неизвестная сессия</source>
        <translation>Unknown session</translation>
    </message>
</context>
<context>
    <name>ChoiceOfLanguageWidget</name>
    <message>
        <source>Язык приложения</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Внимание</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Для того, чтобы изменения вступили в силу, перезапустите приложение</source>
        <translation>Restart the application for the changes to take effect</translation>
    </message>
</context>
<context>
    <name>UserSearchCode</name>
    <message>
        <source>Время жизни</source>
        <translation>Lifetime</translation>
    </message>
    <message>
        <source>Отправьте этот код другому пользователю для поиска и добавления вас в его список контактов.</source>
        <translation>Send this code to another user to search for and add you to his contact list.</translation>
    </message>
    <message>
        <source>Скопировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>BaseDialog</name>
    <message>
        <source>Код действителен до: %1</source>
        <translation>The code is valid until: %1</translation>
    </message>
    <message>
        <source>Вставьте этот код &quot;%1&quot; без кавычек в поле поиска на вкладе «Контакты» и вы найдете пользователя, создавшего приглашение. Код действителен до: %2.</source>
        <translation>Paste this code &quot;%1&quot; without quotes into the search field on the Contacts tab and you will find the user who created the invitation. The code is valid until: %2.</translation>
    </message>
</context>
</TS>
