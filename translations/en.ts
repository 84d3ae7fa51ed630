<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ru_RU">
<context>
    <name>EmailForInviteDialog</name>
    <message>
        <source>Form</source>
        <translation>Invite a new team</translation>
    </message>
    <message>
        <source>Приглашение новой команды в Korvain</source>
        <translation>Invite a new team to Korvain</translation>
    </message>
    <message>
        <source>Email: </source>
        <translation>Email: </translation>
    </message>
    <message>
        <source>Язык письма: </source>
        <translation>Email language: </translation>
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
    <message>
        <source>Приглашение не отправлено. Отправьте его ещё раз, когда соединение восстановится.</source>
        <translation>The invitation was not sent. Send it again once the connection is back.</translation>
    </message>
</context>
<context>
    <name>pincode</name>
    <message>
        <source>Неверный логин или пароль</source>
        <translation>Incorrect login or password</translation>
    </message>
    <message>
        <source>Введите пароль</source>
        <translation>Enter your password</translation>
    </message>
    <message>
        <source>Пароль не может быть пустым</source>
        <translation>The password cannot be empty</translation>
    </message>
    <message>
        <source>Ок</source>
        <translation>OK</translation>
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
        <translation>Edit servers</translation>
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
        <translation>Add a server</translation>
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
        <translation>Remove server</translation>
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
        <translation>Choose a server</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Редактирование списка серверов&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Edit the server list&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Подключиться</source>
        <translation>Connect</translation>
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
        <translation>Log in</translation>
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
        <translation>Forgot your password?</translation>
    </message>
    <message>
        <source>Регистрация</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Выбор сервера</source>
        <translation>Change server</translation>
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
        <translation>Enter your login</translation>
    </message>
    <message>
        <source>Пароль не введен</source>
        <translation>Enter your password</translation>
    </message>
    <message>
        <source>Регистрация прошла успешно. Введите пароль, чтобы войти.</source>
        <translation>Registration complete. Enter your password to log in.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: вход не выполнен. Войдите ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: you were not logged in. Log in again once the connection is back.</translation>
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
    <message>
        <source>Нет соединения с сервером: пароль не отправлен. Нажмите «Ок» ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the password was not sent. Press “OK” again once the connection is back.</translation>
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
        <translation>Confirm password</translation>
    </message>
    <message>
        <source>Зарегистрироваться</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Недопустимая длина имени</source>
        <translation>The name is too short or too long</translation>
    </message>
    <message>
        <source>Недопустимая длина логина</source>
        <translation>The login is too short or too long</translation>
    </message>
    <message>
        <source>Пароли не совпадают</source>
        <translation>The passwords do not match</translation>
    </message>
    <message>
        <source>Пароль должен содержать хотя бы %1 символов</source>
        <translation>The password must be at least %1 characters long</translation>
    </message>
    <message>
        <source>Пароль не может быть короче 8 символов и обязательно должен содержать большие буквы, маленькие буквы и цифры. Используйте только буквы (az, A–Z), цифры и символы</source>
        <translation>The password must be at least 8 characters long and contain upper-case letters, lower-case letters and digits. Use only Latin letters (a–z, A–Z), digits and the characters</translation>
    </message>
    <message>
        <source>Пользователь с таким логином уже существует</source>
        <translation>A user with this login already exists</translation>
    </message>
    <message>
        <source>Пользователь с таким eMail уже существует</source>
        <translation>A user with this email address already exists</translation>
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
    <message>
        <source>Нет соединения с сервером: регистрация не выполнена. Зарегистрируйтесь ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: you were not registered. Register again once the connection is back.</translation>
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
        <translation>Invalid registration code</translation>
    </message>
    <message>
        <source>Минимальная длина кода регистрации %1 символов.</source>
        <translation>The registration code must be at least %1 characters long.</translation>
    </message>
    <message>
        <source>Превышена максимальная длина кода регистрации.</source>
        <translation>The registration code is too long.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: код не проверен. Нажмите «Далее» ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the code was not checked. Press “Next” again once the connection is back.</translation>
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
        <translation>Reset password</translation>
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
        <translation>Please enter your email address.</translation>
    </message>
    <message>
        <source>Заполните все поля!</source>
        <translation>Please fill in all the fields.</translation>
    </message>
    <message>
        <source>Минимальная длина пароля %1 символов.</source>
        <translation>The password must be at least %1 characters long.</translation>
    </message>
    <message>
        <source>Пароли не совпадают!</source>
        <translation>The passwords do not match.</translation>
    </message>
    <message>
        <source>Ошибка в email!</source>
        <translation>This email address was not accepted.</translation>
    </message>
    <message>
        <source>Ошибка в сохранении пароля!</source>
        <translation>The password could not be saved.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: код не запрошен. Запросите его ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the code was not requested. Request it again once the connection is back.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: пароль не сохранён. Сохраните его ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the password was not saved. Save it again once the connection is back.</translation>
    </message>
</context>
<context>
    <name>WSClient</name>
    <message>
        <source>Сервер слишком долго не отвечал на вход.</source>
        <translation>The server took too long to log you in.</translation>
    </message>
    <message>
        <source>Невалидный адрес сервера</source>
        <translation>Invalid server address</translation>
    </message>
    <message>
        <source>Сервер не отвечает. Проверьте адрес сервера и подключение к интернету и повторите попытку.</source>
        <translation>The server is not responding. Check the server address and your internet connection, then try again.</translation>
    </message>
    <message>
        <source>Ошибка протокола</source>
        <translation>Protocol error</translation>
    </message>
    <message>
        <source>Не удалось подключиться к серверу. Проверьте адрес сервера и подключение к интернету и повторите попытку.</source>
        <translation>Could not connect to the server. Check the server address and your internet connection, then try again.</translation>
    </message>
    <message>
        <source>Пожалуйста, переподключитесь к серверу</source>
        <translation>Please reconnect to the server</translation>
    </message>
    <message>
        <source>Адрес сервера не найден</source>
        <translation>Server address not found</translation>
    </message>
    <message>
        <source>Ошибка подключения к интернету</source>
        <translation>Internet connection error</translation>
    </message>
    <message>
        <source>Сервер разорвал соединение</source>
        <translation>The server closed the connection</translation>
    </message>
    <message>
        <source>Ошибка соединения</source>
        <translation>Connection error</translation>
    </message>
    <message>
        <source>Ошибка протокола, нет команды</source>
        <translation>Protocol error: no command</translation>
    </message>
    <message>
        <source>Неподдерживаемая версия протокола</source>
        <translation>Unsupported protocol version</translation>
    </message>
    <message>
        <source>Ошибка расшифровки приватного ключа.</source>
        <translation>The private key could not be decrypted.</translation>
    </message>
    <message>
        <source>Ваша сессия скомпроментирована. Пожалуйста, переподключитесь.</source>
        <translation>Your session has been compromised. Please reconnect.</translation>
    </message>
    <message>
        <source>Неправильный логин или пароль</source>
        <translation>Incorrect login or password</translation>
    </message>
    <message>
        <source>Неожиданное значение статуса: </source>
        <translation>Unexpected status: </translation>
    </message>
    <message>
        <source>Без группы</source>
        <translation>No group</translation>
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
        <translation>Create a group</translation>
    </message>
    <message>
        <source>Подтверждение действия</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Добавить пользователя в список контактов и отправить запрос на авторизацию?</source>
        <translation>Add this user to your contacts and send an authorisation request?</translation>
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
        <translation>Request authorisation</translation>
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
        <translation>Add to contacts</translation>
    </message>
    <message>
        <source>Удаление контакта</source>
        <translation>Delete contact</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите удалить контакт?</source>
        <translation>Are you sure you want to delete this contact?</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите очистить историю переписки?</source>
        <translation>Are you sure you want to clear the chat history?</translation>
    </message>
    <message>
        <source>Удаление чата</source>
        <translation>Delete chat</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите удалить чат?</source>
        <translation>Are you sure you want to delete this chat?</translation>
    </message>
    <message>
        <source>Чаты</source>
        <translation>Chats</translation>
    </message>
    <message>
        <source>Найдено локально</source>
        <translation>Found in your contacts</translation>
    </message>
    <message>
        <source>Найдено Глобально</source>
        <translation>Found on the server</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favourites</translation>
    </message>
    <message>
        <source>Удаление группы</source>
        <translation>Delete group</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите удалить группу?</source>
        <translation>Are you sure you want to delete this group?</translation>
    </message>
    <message>
        <source>Контакт не добавлен. Добавьте его ещё раз, когда соединение восстановится.</source>
        <translation>The contact was not added. Add it again once the connection is back.</translation>
    </message>
</context>
<context>
    <name>ZdSearchItemView</name>
    <message>
        <source>нет в списке контактов</source>
        <translation>not in your contacts</translation>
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
        <translation>New group</translation>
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
    <message>
        <source>Группа не сохранена. Сохраните её ещё раз, когда соединение восстановится.</source>
        <translation>The group was not saved. Save it again once the connection is back.</translation>
    </message>
</context>
<context>
    <name>SubscribeRequestDialog</name>
    <message>
        <source>Запрос авторизации</source>
        <translation>Authorisation request</translation>
    </message>
    <message>
        <source>Запрос на авторизацию контакта</source>
        <translation>Ask the contact for authorisation</translation>
    </message>
    <message>
        <source>Введите сообщение</source>
        <translation>Type a message</translation>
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
        <translation>The message is too long.</translation>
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
    <message>
        <source>online</source>
        <translation>online</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>offline</translation>
    </message>
    <message>
        <source>Превышен максимальный объем текста</source>
        <translation>Text too long</translation>
    </message>
    <message>
        <source>Превышен максимальный объем текста.
Воспользуйтесь отправкой файла</source>
        <translation>The text is too long.
Send it as a file instead.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Неизвестная команда авторизации</source>
        <translation>Unknown authorisation command</translation>
    </message>
    <message>
        <source>Сервер слишком долго не отвечал на вход. Попробуйте войти ещё раз.</source>
        <translation>The server took too long to log you in. Please try again.</translation>
    </message>
</context>
<context>
    <name>AppSystemTray</name>
    <message>
        <source>Выход</source>
        <translation>Quit</translation>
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
        <translation>Reconnecting in:</translation>
    </message>
    <message>
        <source>ОТКЛЮЧИТЬСЯ</source>
        <translation>DISCONNECT</translation>
    </message>
    <message>
        <source>ПОДКЛЮЧИТЬСЯ</source>
        <translation>RECONNECT</translation>
    </message>
    <message>
        <source>Переподключение...</source>
        <translation>Reconnecting...</translation>
    </message>
</context>
<context>
    <name>UpdateAlertWidget</name>
    <message>
        <source>Доступно обновление</source>
        <translation>An update is available</translation>
    </message>
    <message>
        <source>При перезапуске Korvain обновится автоматически</source>
        <translation>Korvain will update itself when it restarts</translation>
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
        <translation>Ask for the password after minimising</translation>
    </message>
    <message>
        <source>Автосворачивание</source>
        <translation>Minimise automatically</translation>
    </message>
    <message>
        <source>В панель задач</source>
        <translation>To the taskbar</translation>
    </message>
    <message>
        <source>Таймаут сворачивания</source>
        <translation>Collapse timeout</translation>
    </message>
    <message>
        <source> сек</source>
        <translation> s</translation>
    </message>
    <message>
        <source>В системный трей</source>
        <translation>To the system tray</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Пароль под принуждением</source>
        <translation>Duress password</translation>
    </message>
    <message>
        <source>Текущий пароль</source>
        <translation>Current password</translation>
    </message>
    <message>
        <source>Подтверждение пароля под принуждением</source>
        <translation>Confirm duress password</translation>
    </message>
    <message>
        <source>Обновлять приложение</source>
        <translation>Update automatically</translation>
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
        <translation>End all other sessions</translation>
    </message>
    <message>
        <source>Настройки сохранены.</source>
        <translation>Settings saved.</translation>
    </message>
    <message>
        <source>Введите текущий пароль</source>
        <translation>Enter your current password</translation>
    </message>
    <message>
        <source>Введите пароль под принуждением</source>
        <translation>Enter the duress password</translation>
    </message>
    <message>
        <source>Введите подтверждение пароля под принуждением</source>
        <translation>Confirm the duress password</translation>
    </message>
    <message>
        <source>Пароли под принуждением не совпадают</source>
        <translation>The duress passwords do not match</translation>
    </message>
    <message>
        <source>Пароль под принуждением не может совпадать с текущем паролем</source>
        <translation>The duress password must differ from your current password</translation>
    </message>
    <message>
        <source>Недопустимые символы в пароле под принуждением</source>
        <translation>The duress password contains invalid characters</translation>
    </message>
    <message>
        <source>Неверный текущий пароль</source>
        <translation>Incorrect current password</translation>
    </message>
    <message>
        <source>Пароль под принуждением успешно изменен</source>
        <translation>Duress password changed</translation>
    </message>
    <message>
        <source>Неизвестная ошибка при сохранении пароля под принуждением</source>
        <translation>The duress password could not be saved: unknown error</translation>
    </message>
    <message>
        <source>Ошибка списка сессий</source>
        <translation>Could not load the sessions</translation>
    </message>
    <message>
        <source>Код ошибки: %1</source>
        <translation>Error code: %1</translation>
    </message>
    <message>
        <source>Ошибка деактивации сессии</source>
        <translation>Could not end the session</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: пароль под принуждением не сохранён. Сохраните его ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the duress password was not saved. Save it again once the connection is back.</translation>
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
        <translation>IP address</translation>
    </message>
    <message>
        <source>последнии действия</source>
        <translation>Last active</translation>
    </message>
</context>
<context>
    <name>SessionView</name>
    <message>
        <source>Деактивировать</source>
        <translation>End session</translation>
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
        <translation>Share your contact:</translation>
    </message>
    <message>
        <source>Создать код</source>
        <translation>Create a code</translation>
    </message>
    <message>
        <source>Этот код поможет другому пользователю найти и добавить вас в его список контактов.</source>
        <translation>This code lets another user find you and add you to their contacts.</translation>
    </message>
    <message>
        <source>Пригласить новую Команду: </source>
        <translation>Invite a new team: </translation>
    </message>
    <message>
        <source>Пригласить</source>
        <translation>Invite</translation>
    </message>
    <message>
        <source>Этот код приглашения поможет новому пользователю создать свою Команду в Korvain и начать общаться с вами.</source>
        <translation>This invitation lets a new user set up their own team in Korvain and start chatting with you.</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Недопустимая длина имени</source>
        <translation>The name is too short or too long</translation>
    </message>
    <message>
        <source>Введите старый пароль</source>
        <translation>Enter your old password</translation>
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
        <translation>The password contains invalid characters</translation>
    </message>
    <message>
        <source>Новый пароль совпадает с старым</source>
        <translation>The new password is the same as the old one</translation>
    </message>
    <message>
        <source>Пароли не совпадают</source>
        <translation>The passwords do not match</translation>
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
        <translation>The duress password must differ from your password</translation>
    </message>
    <message>
        <source>Неправильный пароль текущего пользователя</source>
        <translation>Incorrect current password</translation>
    </message>
    <message>
        <source>Пустой пароль не может быть принят</source>
        <translation>The password cannot be empty</translation>
    </message>
    <message>
        <source>Пустой приватный ключ не может быть принят</source>
        <translation>The private key cannot be empty</translation>
    </message>
    <message>
        <source>Выберете файл</source>
        <translation>Choose a picture</translation>
    </message>
    <message>
        <source>(*.png *.jpg)</source>
        <translation>Images (*.png *.jpg)</translation>
    </message>
    <message>
        <source>Код скопирован в буфер обмена</source>
        <translation>Code copied to the clipboard</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Не удалось отправить приглашение</source>
        <translation>The invitation could not be sent</translation>
    </message>
    <message>
        <source>Приглашение успешно отправлено</source>
        <translation>Invitation sent</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Картинка не изменена</source>
        <translation>Picture not changed</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: картинка не сохранена. Выберите её ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the picture was not saved. Choose it again once the connection is back.</translation>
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
    <message>
        <source>F.A.Q.</source>
        <translation>FAQ</translation>
    </message>
    <message>
        <source>неизвестна</source>
        <translation>unknown</translation>
    </message>
</context>
<context>
    <name>ChoiceOfLanguageWidget</name>
    <message>
        <source>Язык приложения</source>
        <translation>Interface language</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Внимание</source>
        <translation>Restart required</translation>
    </message>
    <message>
        <source>Для того, чтобы изменения вступили в силу, перезапустите приложение</source>
        <translation>Restart the application for the change to take effect.</translation>
    </message>
</context>
<context>
    <name>UserSearchCode</name>
    <message>
        <source>Время жизни</source>
        <translation>Valid until</translation>
    </message>
    <message>
        <source>Отправьте этот код другому пользователю для поиска и добавления вас в его список контактов.</source>
        <translation>Send this code to another user so that they can find you and add you to their contacts.</translation>
    </message>
    <message>
        <source>Скопировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Код поиска пользователя</source>
        <translation>User search code</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>User search code</translation>
    </message>
</context>
<context>
    <name>BaseDialog</name>
    <message>
        <source>Код действителен до: %1</source>
        <translation>Valid until: %1</translation>
    </message>
    <message>
        <source>Вставьте этот код &quot;%1&quot; без кавычек в поле поиска на вкладе «Контакты» и вы найдете пользователя, создавшего приглашение. Код действителен до: %2.</source>
        <translation>Paste the code %1 into the search field on the Contacts tab to find the user who created it. The code is valid until %2.</translation>
    </message>
</context>
<context>
    <name>CLWv2ItemDelegate</name>
    <message>
        <source>админ: </source>
        <translation>Admin: </translation>
    </message>
</context>
<context>
    <name>CallWidget</name>
    <message>
        <source>Тип звонка</source>
        <translation>Call type</translation>
    </message>
    <message>
        <source>Статуст стримера</source>
        <translation>Streamer status</translation>
    </message>
    <message>
        <source>Аватар</source>
        <translation>Avatar</translation>
    </message>
    <message>
        <source>Логин</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Статус звонка</source>
        <translation>Call status</translation>
    </message>
    <message>
        <source>Таймер</source>
        <translation>Timer</translation>
    </message>
    <message>
        <source>Выключить микрофон</source>
        <translation>Mute the microphone</translation>
    </message>
    <message>
        <source>Отклонить</source>
        <translation>Hang up</translation>
    </message>
    <message>
        <source>Принять</source>
        <translation>Answer</translation>
    </message>
</context>
<context>
    <name>Calls::CallWidget</name>
    <message>
        <source>Входящий вызов</source>
        <translation>Incoming call</translation>
    </message>
    <message>
        <source>Исходящий вызов</source>
        <translation>Outgoing call</translation>
    </message>
    <message>
        <source>через Korvain-streamer</source>
        <translation>via Korvain-streamer</translation>
    </message>
    <message>
        <source>Инициализациия Korvain-streamer</source>
        <translation>Starting Korvain-streamer</translation>
    </message>
    <message>
        <source>Ожидание ответа</source>
        <translation>Waiting for an answer</translation>
    </message>
    <message>
        <source>Обмен данными</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>Соединение установлено</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Абонент сейчас разговаривает...</source>
        <translation>The person you are calling is busy...</translation>
    </message>
    <message>
        <source>Ошибка: Микрофон не найден!</source>
        <translation>Error: no microphone found!</translation>
    </message>
    <message>
        <source>Ошибка: Korvain-streamer не обнаружен!</source>
        <translation>Error: Korvain-streamer was not found!</translation>
    </message>
    <message>
        <source>Ошибка: не удалось обратиться к Korvain-streamer!</source>
        <translation>Error: Korvain-streamer could not be reached!</translation>
    </message>
    <message>
        <source>Неизвестный</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Выключить микрофон</source>
        <translation>Mute the microphone</translation>
    </message>
    <message>
        <source>Включить микрофон</source>
        <translation>Unmute the microphone</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: вызов не начат</source>
        <translation>No connection to the server: the call was not started</translation>
    </message>
</context>
<context>
    <name>CallsSettingsWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Звонки</source>
        <translation>Calls</translation>
    </message>
    <message>
        <source>Использовать MediaStreamer для звонков</source>
        <translation>Use MediaStreamer for calls</translation>
    </message>
    <message>
        <source>Выбрать путь</source>
        <translation>Choose path</translation>
    </message>
    <message>
        <source>Путь к разделяемому каталогу</source>
        <translation>Path to the shared directory</translation>
    </message>
    <message>
        <source>Предпочитаемое устройство ввода</source>
        <translation>Preferred input device</translation>
    </message>
    <message>
        <source>Предпочитаемое устройство вывода</source>
        <translation>Preferred output device</translation>
    </message>
    <message>
        <source>SDP семантика</source>
        <translation>SDP semantics</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Режим совместимости</source>
        <translation>Compatibility mode</translation>
    </message>
    <message>
        <source>Новая версия</source>
        <translation>New version</translation>
    </message>
    <message>
        <source>Старая версия</source>
        <translation>Old version</translation>
    </message>
    <message>
        <source>Разделяемый каталог.</source>
        <translation>Shared directory.</translation>
    </message>
</context>
<context>
    <name>FileSystem::FilesWidget</name>
    <message>
        <source>Полученные</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>От кого</source>
        <translation>From</translation>
    </message>
    <message>
        <source>Отправленные</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>Кому</source>
        <translation>To</translation>
    </message>
    <message>
        <source>Избранные</source>
        <translation>Favourites</translation>
    </message>
    <message>
        <source>Сохранение файла</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Файл загружается</source>
        <translation>File is downloading</translation>
    </message>
    <message>
        <source>Дождитесь загрузки файла.</source>
        <translation>Please wait until the download finishes.</translation>
    </message>
    <message>
        <source>Подтверждение действий</source>
        <translation>Please confirm</translation>
    </message>
    <message>
        <source>Вы уверены что хотите удалить этот файл?
Данное действие необратимо.</source>
        <translation>Are you sure you want to delete this file?
This cannot be undone.</translation>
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
        <source>Ошибка удаления файла</source>
        <translation>Could not delete the file</translation>
    </message>
    <message>
        <source>Во время удаления файла произошла ошибка.
Пожалуйста, повторите попытку позже.</source>
        <translation>Something went wrong while deleting the file.
Please try again later.</translation>
    </message>
    <message>
        <source>Загрузка файла завершена</source>
        <translation>Download complete</translation>
    </message>
    <message>
        <source>Открыть файл сейчас?</source>
        <translation>Open the file now?</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Файл не удалён. Удалите его ещё раз, когда соединение восстановится.</source>
        <translation>The file was not deleted. Delete it again once the connection is back.</translation>
    </message>
</context>
<context>
    <name>FilesWidget</name>
    <message>
        <source>Form</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Входящие/Исходящие</source>
        <translation>Incoming/Outgoing</translation>
    </message>
    <message>
        <source>Имя файла...</source>
        <translation>File name...</translation>
    </message>
    <message>
        <source>Кому/от кого</source>
        <translation>To/from</translation>
    </message>
</context>
<context>
    <name>SelectFileTypeWidget</name>
    <message>
        <source>Form</source>
        <translation>File storage</translation>
    </message>
    <message>
        <source>Файловое хранилище</source>
        <translation>File storage</translation>
    </message>
    <message>
        <source>Избранные</source>
        <translation>Favourites</translation>
    </message>
    <message>
        <source>Полученные</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>Отправленные</source>
        <translation>Sent</translation>
    </message>
</context>
<context>
    <name>FileItemWidget</name>
    <message>
        <source>Form</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Имя файла</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Дата</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Пользователь</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Чат</source>
        <translation>Chat</translation>
    </message>
</context>
<context>
    <name>FileSystem::FileItemWidget</name>
    <message>
        <source>Скачать</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Чат: </source>
        <translation>Chat: </translation>
    </message>
</context>
<context>
    <name>ChatFilesWidget</name>
    <message>
        <source>Form</source>
        <translation>Chat files</translation>
    </message>
    <message>
        <source>Файлы чата</source>
        <translation>Chat files</translation>
    </message>
    <message>
        <source>К чату</source>
        <translation>Back to chat</translation>
    </message>
    <message>
        <source>Имя файла...</source>
        <translation>File name...</translation>
    </message>
    <message>
        <source>Тип файла</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>Через пробел</source>
        <translation>Separated by spaces</translation>
    </message>
    <message>
        <source>Дата с</source>
        <translation>Date from</translation>
    </message>
    <message>
        <source>Дата по</source>
        <translation>Date to</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>от</source>
        <translation>from</translation>
    </message>
    <message>
        <source>Мб</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>до</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Искать</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Сохранение файла</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Загрузка файла завершена</source>
        <translation>Download complete</translation>
    </message>
    <message>
        <source>Открыть файл сейчас?</source>
        <translation>Open the file now?</translation>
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
        <source>Файл загружается</source>
        <translation>File is downloading</translation>
    </message>
    <message>
        <source>Дождитесь загрузки файла.</source>
        <translation>Please wait until the download finishes.</translation>
    </message>
    <message>
        <source>Подтверждение действий</source>
        <translation>Please confirm</translation>
    </message>
    <message>
        <source>Вы уверены что хотите удалить этот файл?
Данное действие необратимо.</source>
        <translation>Are you sure you want to delete this file?
This cannot be undone.</translation>
    </message>
    <message>
        <source>Ошибка удаления файла</source>
        <translation>Could not delete the file</translation>
    </message>
    <message>
        <source>Во время удаления файла произошла ошибка.
Пожалуйста, повторите попытку позже.</source>
        <translation>Something went wrong while deleting the file.
Please try again later.</translation>
    </message>
    <message>
        <source>Файл не удалён. Удалите его ещё раз, когда соединение восстановится.</source>
        <translation>The file was not deleted. Delete it again once the connection is back.</translation>
    </message>
</context>
<context>
    <name>QZDWidgetInfoDialog</name>
    <message>
        <source>Окно закроется автоматически через %1 сек</source>
        <translation>This window will close in %1 s</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>logic::ou::Director</name>
    <message>
        <source>Сервер не отвечает</source>
        <translation>Server is not responding</translation>
    </message>
    <message>
        <source>Нет прав на изменение: </source>
        <translation>No right to change: </translation>
    </message>
    <message>
        <source>Недопустимая длина пароля пользователя</source>
        <translation>Password is too short</translation>
    </message>
    <message>
        <source>Недопустимая длина логина</source>
        <translation>Login length is unacceptable</translation>
    </message>
    <message>
        <source>Недопустимая длина имени</source>
        <translation>Username length is unacceptable</translation>
    </message>
    <message>
        <source>Данные успешно получены</source>
        <translation>Data received successfully</translation>
    </message>
    <message>
        <source>Данные в процессе получения</source>
        <translation>Receiving data</translation>
    </message>
    <message>
        <source>отдел </source>
        <translation>department </translation>
    </message>
    <message>
        <source> успешно создан</source>
        <translation> successfully created</translation>
    </message>
    <message>
        <source>Отдел </source>
        <translation>Department </translation>
    </message>
    <message>
        <source> в процессе создания</source>
        <translation> in process create</translation>
    </message>
    <message>
        <source>Группа видимости </source>
        <translation>Visibility group </translation>
    </message>
    <message>
        <source> успешно создана</source>
        <translation> successfully created</translation>
    </message>
    <message>
        <source>Группа </source>
        <translation>Group </translation>
    </message>
    <message>
        <source>Пользователь </source>
        <translation>User </translation>
    </message>
    <message>
        <source>данные отдела успешно изменены</source>
        <translation>department data successfully changed</translation>
    </message>
    <message>
        <source> уже модифицируется</source>
        <translation> already in progress to modif</translation>
    </message>
    <message>
        <source>данные группы изменены успешно</source>
        <translation>group data successfully changed</translation>
    </message>
    <message>
        <source>данные пользователя успешно изменены</source>
        <translation>user data successfully changed</translation>
    </message>
    <message>
        <source> удален</source>
        <translation> deleted</translation>
    </message>
    <message>
        <source> удаляется</source>
        <translation> in progress to delete</translation>
    </message>
    <message>
        <source> удалена</source>
        <translation> deleted</translation>
    </message>
    <message>
        <source> нельзя перенести в свой же подотдел</source>
        <translation> cannot be moved into its own subdepartment</translation>
    </message>
    <message>
        <source> сменил владельца</source>
        <translation> changed owner</translation>
    </message>
    <message>
        <source> уже переносится</source>
        <translation> in move</translation>
    </message>
    <message>
        <source> поменяла владельца</source>
        <translation> changed owner</translation>
    </message>
    <message>
        <source> изменил свой отдел</source>
        <translation> changed his department</translation>
    </message>
    <message>
        <source>Список администраторов </source>
        <translation>Admin List </translation>
    </message>
    <message>
        <source> изменен</source>
        <translation> changed</translation>
    </message>
    <message>
        <source> уже меняет админов</source>
        <translation> already changes admins</translation>
    </message>
    <message>
        <source> не найден</source>
        <translation> not found</translation>
    </message>
    <message>
        <source>Состав группы </source>
        <translation>Composition of the group </translation>
    </message>
    <message>
        <source> уже меняет наполнение</source>
        <translation> already changing content</translation>
    </message>
    <message>
        <source>Состав группы видимомости </source>
        <translation>The composition of the visibility group </translation>
    </message>
    <message>
        <source> успешно изменен</source>
        <translation> successfully changed</translation>
    </message>
    <message>
        <source>Правила видимомости для </source>
        <translation>Visibility rules for </translation>
    </message>
    <message>
        <source> успешно изменены</source>
        <translation> successfully changed</translation>
    </message>
    <message>
        <source> уже меняет видимость</source>
        <translation> already changing visibility</translation>
    </message>
    <message>
        <source>Проблема при создании приглашения</source>
        <translation>Problem creating invitation</translation>
    </message>
    <message>
        <source>Приглашение не было отправленно</source>
        <translation>The invitation has not been sent</translation>
    </message>
    <message>
        <source>Приглашение отправленно на </source>
        <translation>Invitation sent to </translation>
    </message>
</context>
<context>
    <name>ChatView</name>
    <message>
        <source>Загрузка истории...</source>
        <translation>Loading history...</translation>
    </message>
    <message>
        <source>История сообщений пуста.</source>
        <translation>No messages yet.</translation>
    </message>
</context>
<context>
    <name>UserSimpleMessage</name>
    <message>
        <source>Выделить все</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Удалить для всех</source>
        <translation>Delete for everyone</translation>
    </message>
    <message>
        <source>В избранное</source>
        <translation>Save to Favourites</translation>
    </message>
    <message>
        <source>Ответить</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>Подтверждение</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите удалить сообщение?</source>
        <translation>Are you sure you want to delete this message?</translation>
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
    <name>UserSdMessage</name>
    <message>
        <source>Самоуничтожится через: %1</source>
        <translation>Self-destructs in: %1</translation>
    </message>
    <message>
        <source>Самоуничтожающееся сообщение.</source>
        <translation>Self-destructing message.</translation>
    </message>
    <message>
        <source>Показать</source>
        <translation>Show</translation>
    </message>
</context>
<context>
    <name>UnknownMessage</name>
    <message>
        <source>Не поддерживаемый тип сообщения.</source>
        <translation>Unsupported message type.</translation>
    </message>
</context>
<context>
    <name>SystemUndecryptedMessage</name>
    <message>
        <source>Невозможно расшифровать сообщение.</source>
        <translation>This message cannot be decrypted.</translation>
    </message>
    <message>
        <source>Запросить ключи</source>
        <translation>Request keys</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Вы запросили доступ к истории переписки.</source>
        <translation>You requested access to the conversation history.</translation>
    </message>
    <message>
        <source> запросил доступ к истории переписки.</source>
        <translation> requested access to the conversation history.</translation>
    </message>
    <message>
        <source>Отправить ключи</source>
        <translation>Send keys</translation>
    </message>
    <message>
        <source>Отклонить запрос</source>
        <translation>Decline request</translation>
    </message>
    <message>
        <source>Доступ к истории переписки был восстановлен</source>
        <translation>Access to the conversation history was restored</translation>
    </message>
    <message>
        <source>Вы восстановили %1 доступ к истории переписки</source>
        <translation>You restored %1's access to the conversation history</translation>
    </message>
    <message>
        <source>%1 восстановил вам доступ к истории переписки</source>
        <translation>%1 restored your access to the conversation history</translation>
    </message>
    <message>
        <source>%1 восстановил %2 доступ к истории переписки</source>
        <translation>%1 restored %2's access to the conversation history</translation>
    </message>
    <message>
        <source>Вы отправили запрос на авторизацию.</source>
        <translation>You sent a contact request.</translation>
    </message>
    <message>
        <source>Запрос на авторизацию контакта.</source>
        <translation>Contact request.</translation>
    </message>
    <message>
        <source>Авторизовать</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>Отклонить</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>Исходящий вызов.</source>
        <translation>Outgoing call.</translation>
    </message>
    <message>
        <source>Входящий вызов.</source>
        <translation>Incoming call.</translation>
    </message>
    <message>
        <source>Входящий вызов принят.</source>
        <translation>Incoming call answered.</translation>
    </message>
    <message>
        <source>Исходящий вызов принят.</source>
        <translation>Outgoing call answered.</translation>
    </message>
    <message>
        <source>Входящий вызов отклонен.</source>
        <translation>Incoming call declined.</translation>
    </message>
    <message>
        <source>Исходящий вызов отклонен.</source>
        <translation>Outgoing call declined.</translation>
    </message>
    <message>
        <source>Пропущенный вызов.</source>
        <translation>Missed call.</translation>
    </message>
    <message>
        <source>Вы авторизовали собеседника.</source>
        <translation>You accepted the contact request.</translation>
    </message>
    <message>
        <source>Ваш запрос авторизации принят.</source>
        <translation>Your contact request was accepted.</translation>
    </message>
    <message>
        <source>Вы отклонили запрос авториации.</source>
        <translation>You declined the contact request.</translation>
    </message>
    <message>
        <source>Собеседник отклонил ваш запрос авторизации.</source>
        <translation>Your contact request was declined.</translation>
    </message>
    <message>
        <source>Вы удалили собеседника из контактов.</source>
        <translation>You removed this person from your contacts.</translation>
    </message>
    <message>
        <source>Собеседник удалил Вас из контактов.</source>
        <translation>This person removed you from their contacts.</translation>
    </message>
    <message>
        <source>Контакт обновлен.</source>
        <translation>Contact updated.</translation>
    </message>
    <message>
        <source>Чат обновлен.</source>
        <translation>Chat updated.</translation>
    </message>
</context>
<context>
    <name>MassMailingWidget</name>
    <message>
        <source>Массовая рассылка</source>
        <translation>Mass mailing</translation>
    </message>
    <message>
        <source>Отправить</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>Administration::MassMailingWidget</name>
    <message>
        <source>Пустое сообщение.</source>
        <translation>Empty message</translation>
    </message>
    <message>
        <source>Отправляемое сообщение не может быть пустым.</source>
        <translation>The message cannot be empty.</translation>
    </message>
    <message>
        <source>Превышенна максимальная длинна сообщения.</source>
        <translation>The message is too long</translation>
    </message>
    <message>
        <source>Отправляемое сообщение не может быть длиннее %1 символов</source>
        <translation>The message cannot be longer than %1 characters</translation>
    </message>
    <message>
        <source>Не отправлено, нет ключа диалога: %1</source>
        <translation>Not sent, no conversation key: %1</translation>
    </message>
    <message>
        <source>Не отправлено, нет соединения с сервером: %1</source>
        <translation>Not sent, no connection to the server: %1</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: рассылка не отправлена. Отправьте её ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the mailing was not sent. Send it again once the connection is back.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: рассылка дошла не до всех. Кому она не отправлена, указано ниже.</source>
        <translation>No connection to the server: the mailing did not reach everyone. Those it was not sent to are listed below.</translation>
    </message>
</context>
<context>
    <name>PasswordField</name>
    <message>
        <source>Невалидный пароль</source>
        <translation>Invalid password</translation>
    </message>
</context>
<context>
    <name>BasePopup</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ErrorPopup</name>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>InputField</name>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Выделить все</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
</context>
<context>
    <name>InputArea</name>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Выделить все</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
</context>
<context>
    <name>Msg_SD_Widget</name>
    <message>
        <source>Отправлять временное
сообщение:</source>
        <translation>Send a self-destructing
message:</translation>
    </message>
    <message>
        <source>Однократно</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>Постоянно </source>
        <translation>Always </translation>
    </message>
    <message>
        <source>Отключено  </source>
        <translation>Off  </translation>
    </message>
    <message>
        <source> 1 сек</source>
        <translation> 1 sec</translation>
    </message>
    <message>
        <source> 5 сек</source>
        <translation> 5 sec</translation>
    </message>
    <message>
        <source>30 сек</source>
        <translation>30 sec</translation>
    </message>
    <message>
        <source> 1 мин</source>
        <translation> 1 min</translation>
    </message>
    <message>
        <source> 5 мин</source>
        <translation> 5 min</translation>
    </message>
    <message>
        <source>30 мин</source>
        <translation>30 min</translation>
    </message>
    <message>
        <source> 1 час</source>
        <translation> 1 hr</translation>
    </message>
    <message>
        <source> 6 час</source>
        <translation> 6 hr</translation>
    </message>
    <message>
        <source> сутки</source>
        <translation> 1 day</translation>
    </message>
</context>
<context>
    <name>UserMessageWidget</name>
    <message>
        <source>Присоединяйтесь к видеоконференции.
Нажимая на эту ссылку, Вы покидаете Защищённый периметр Korvain и переходите в режим Открытой Конференции
</source>
        <translation>Join the video conference.
By following this link you leave the Korvain Secure Perimeter and enter Open Conference mode
</translation>
    </message>
    <message>
        <source>Korvain Private Room</source>
        <translation>Korvain Private Room</translation>
    </message>
    <message>
        <source>Избранное</source>
        <translation>Favourites</translation>
    </message>
    <message>
        <source>Вызвать абонента</source>
        <translation>Call</translation>
    </message>
    <message>
        <source>Конференция</source>
        <translation>Conference</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Отправить файл</source>
        <translation>Send a file</translation>
    </message>
    <message>
        <source>Временное сообщение</source>
        <translation>Self-destructing message</translation>
    </message>
    <message>
        <source>Отправить сообщение</source>
        <translation>Send the message</translation>
    </message>
    <message>
        <source>Запрос авторизации отправлен</source>
        <translation>Authorisation request sent</translation>
    </message>
    <message>
        <source>Требуется авторизация</source>
        <translation>Authorisation required</translation>
    </message>
    <message>
        <source>Пользователь не авторизирован</source>
        <translation>The user has not authorised you</translation>
    </message>
    <message>
        <source>Для совершения вызова необходима авторизация</source>
        <translation>A call needs authorisation</translation>
    </message>
    <message>
        <source>Запросить авторизацию</source>
        <translation>Request authorisation</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Очистить переписку</source>
        <translation>Clear the conversation</translation>
    </message>
    <message>
        <source>Пометить как прочитанное</source>
        <translation>Mark as read</translation>
    </message>
    <message>
        <source>Переместить в группу</source>
        <translation>Move to group</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Удаление контакта</source>
        <translation>Delete contact</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите удалить контакт?</source>
        <translation>Are you sure you want to delete the contact?</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите очистить историю переписки?</source>
        <translation>Are you sure you want to clear the conversation history?</translation>
    </message>
    <message>
        <source>Нет ключа переписки: он запрошен у сервера, сообщение не отправлено. Отправьте его ещё раз, когда ключ придёт.</source>
        <translation>No key for this conversation: it has been requested from the server and the message was not sent. Send it again once the key arrives.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: сообщение не отправлено. Отправьте его ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the message was not sent. Send it again once the connection is back.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: сообщение не сохранено в Избранное. Сохраните его ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the message was not saved to Favourites. Save it again once the connection is back.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: ответ на запрос авторизации не отправлен. Ответьте ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: your answer to the contact request was not sent. Answer again once the connection is back.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: сообщение не открыто. Нажмите «Показать» ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the message was not opened. Press “Show” again once the connection is back.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: ключи не отправлены. Нажмите «Отправить ключи» ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the keys were not sent. Press “Send keys” again once the connection is back.</translation>
    </message>
    <message>
        <source>Ключи не отправлены: сервер не прислал открытый ключ получателя.</source>
        <translation>The keys were not sent: the server did not send the recipient's public key.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: ключи не запрошены. Нажмите «Запросить ключи» ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the keys were not requested. Press “Request keys” again once the connection is back.</translation>
    </message>
    <message>
        <source>Сообщение не сохранено в Избранное: ключ Избранного не получен с сервера.</source>
        <translation>The message was not saved to Favourites: the server did not send the Favourites key.</translation>
    </message>
    <message>
        <source>Файлы чата</source>
        <translation>Chat files</translation>
    </message>
    <message>
        <source>Выберете файл для загрузки</source>
        <translation>Choose a file to upload</translation>
    </message>
    <message>
        <source>Внимание</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Максимальный размер файла составляет %1</source>
        <translation>The largest file allowed is %1</translation>
    </message>
    <message>
        <source>Файл «%1» не отправлен</source>
        <translation>The file “%1” was not sent</translation>
    </message>
    <message>
        <source>Отправлены первые %1 файла из %2</source>
        <translation>Only the first %1 of %2 files were sent</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: файл «%1» не отправлен. Отправьте его ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the file “%1” was not sent. Send it again once the connection is back.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: файлы не отправлены. Отправьте их ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the files were not sent. Send them again once the connection is back.</translation>
    </message>
    <message>
        <source>Сохранение файла</source>
        <translation>Save the file</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Ошибка сохранения</source>
        <translation>Saving failed</translation>
    </message>
    <message>
        <source>Не удалось сохранить файл.</source>
        <translation>The file could not be saved.</translation>
    </message>
    <message>
        <source>Открыть файл</source>
        <translation>Open the file</translation>
    </message>
    <message>
        <source>Открыть файл сейчас?</source>
        <translation>Open the file now?</translation>
    </message>
</context>
<context>
    <name>logic::note::Director</name>
    <message>
        <source>Сервер не отвечает</source>
        <translation>Server is not responding</translation>
    </message>
    <message>
        <source>Запрос уже выполняется</source>
        <translation>Request already in progress</translation>
    </message>
    <message>
        <source>Заметка успешно создана</source>
        <translation>Note created</translation>
    </message>
    <message>
        <source>Заметка успешно сохранена</source>
        <translation>Note saved</translation>
    </message>
    <message>
        <source>Нет ключа для заметок</source>
        <translation>The key to your notes is not available</translation>
    </message>
    <message>
        <source>Папка не загружена</source>
        <translation>The folder has not been loaded</translation>
    </message>
    <message>
        <source>Не удалось прочитать папку</source>
        <translation>The folder could not be read</translation>
    </message>
    <message>
        <source>Не удалось сохранить папку</source>
        <translation>The folder could not be saved</translation>
    </message>
    <message>
        <source>Не удалось загрузить файл</source>
        <translation>The file could not be uploaded</translation>
    </message>
    <message>
        <source>Файл слишком большой</source>
        <translation>The file is too large</translation>
    </message>
    <message>
        <source>Не удалось скачать файл</source>
        <translation>The file could not be downloaded</translation>
    </message>
    <message>
        <source>Не удалось сохранить файл</source>
        <translation>The file could not be saved</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Мои записи</source>
        <translation>My notes</translation>
    </message>
</context>
<context>
    <name>FileLoader</name>
    <message>
        <source>Внимание</source>
        <translation>Attention</translation>
    </message>
</context>
<context>
    <name>FileSystem::DownloadManager</name>
    <message>
        <source>Отсутствует ключ шифрования</source>
        <translation>Encryption key missing</translation>
    </message>
    <message>
        <source>Для данного файла отсутствует ключ шифрования.
Bосстановите ключ у собеседника и попробуйте еще раз.</source>
        <translation>There is no encryption key for this file.
Get the key from the other person again and try once more.</translation>
    </message>
    <message>
        <source>Ошибка загрузки</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>Не удалось загрузить файл.</source>
        <translation>The file could not be downloaded.</translation>
    </message>
    <message>
        <source>Ошибка сохранения</source>
        <translation>Saving failed</translation>
    </message>
    <message>
        <source>Не удалось сохранить файл.</source>
        <translation>The file could not be saved.</translation>
    </message>
</context>
<context>
    <name>UserControl</name>
    <message>
        <source>Пригласить пользователя</source>
        <translation>Invite a user</translation>
    </message>
    <message>
        <source>Создать пользователя</source>
        <translation>Create a user</translation>
    </message>
    <message>
        <source>Уверены</source>
        <translation>Are you sure?</translation>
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
    <name>Main</name>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Нет изменений для сохранения</source>
        <translation>No changes to save</translation>
    </message>
    <message>
        <source>Некоторые поля заполнены некорректно</source>
        <translation>Some fields are filled in incorrectly</translation>
    </message>
    <message>
        <source>Администратор в отделах</source>
        <translation>Administrator of units</translation>
    </message>
    <message>
        <source>Находится в группах</source>
        <translation>Member of groups</translation>
    </message>
</context>
<context>
    <name>InviteDialog</name>
    <message>
        <source>Пригласить пользователя</source>
        <translation>Invite a user</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Код приглашения:</source>
        <translation>Invitation code:</translation>
    </message>
    <message>
        <source>Скопировать в буфер</source>
        <translation>Copy to clipboard</translation>
    </message>
    <message>
        <source>Перегенерировать</source>
        <translation>Generate again</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Укажите email</source>
        <translation>Enter an e-mail address</translation>
    </message>
    <message>
        <source>Неверный</source>
        <translation>Invalid</translation>
    </message>
    <message>
        <source>Не может быть пустым</source>
        <translation>Cannot be empty</translation>
    </message>
    <message>
        <source>Отправить email</source>
        <translation>Send by e-mail</translation>
    </message>
</context>
<context>
    <name>MainPage</name>
    <message>
        <source>Создание пользователя</source>
        <translation>New user</translation>
    </message>
    <message>
        <source>Редактирование пользователя</source>
        <translation>Edit user</translation>
    </message>
    <message>
        <source>Последний вход: </source>
        <translation>Last login: </translation>
    </message>
    <message>
        <source>Отображаемое имя</source>
        <translation>Display name</translation>
    </message>
    <message>
        <source>Введите имя</source>
        <translation>Enter a name</translation>
    </message>
    <message>
        <source>Недопустимая длина имени</source>
        <translation>Invalid name length</translation>
    </message>
    <message>
        <source>Имя не может быть пустым</source>
        <translation>The name cannot be empty</translation>
    </message>
    <message>
        <source>Логин</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Введите логин</source>
        <translation>Enter a login</translation>
    </message>
    <message>
        <source>Логин должен быть только латиницей</source>
        <translation>The login must be in Latin letters only</translation>
    </message>
    <message>
        <source>Логин не может быть пустым</source>
        <translation>The login cannot be empty</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Введите email</source>
        <translation>Enter an e-mail address</translation>
    </message>
    <message>
        <source>Несоотвествует email</source>
        <translation>Not a valid e-mail address</translation>
    </message>
    <message>
        <source>Email не может быть пустым</source>
        <translation>The e-mail cannot be empty</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Введите валидный пароль</source>
        <translation>Enter a valid password</translation>
    </message>
    <message>
        <source>Ошибка пароля, должно быть 8 символов</source>
        <translation>Password error: at least 8 characters</translation>
    </message>
    <message>
        <source>Недопустимые символы в пароле</source>
        <translation>The password contains invalid characters</translation>
    </message>
    <message>
        <source>Пароль не может быть пустым</source>
        <translation>The password cannot be empty</translation>
    </message>
    <message>
        <source>Компания</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>Должность</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Отдел</source>
        <translation>Department</translation>
    </message>
    <message>
        <source>Активный</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Админ</source>
        <translation>Admin</translation>
    </message>
    <message>
        <source>Создание ветки</source>
        <translation>New unit</translation>
    </message>
    <message>
        <source>Редактирование ветки</source>
        <translation>Edit unit</translation>
    </message>
    <message>
        <source>Наименование ветки:</source>
        <translation>Unit name:</translation>
    </message>
    <message>
        <source>Введите название отдела</source>
        <translation>Enter the unit's name</translation>
    </message>
    <message>
        <source>Неверное имя отдела</source>
        <translation>Invalid unit name</translation>
    </message>
    <message>
        <source>Имя отдела не может быть пустым</source>
        <translation>The unit name cannot be empty</translation>
    </message>
    <message>
        <source>Замкнутый</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>пользователи OU:</source>
        <translation>unit users:</translation>
    </message>
    <message>
        <source>Пригласить</source>
        <translation>Invite</translation>
    </message>
    <message>
        <source>Создание группы</source>
        <translation>New group</translation>
    </message>
    <message>
        <source>Редактирование группы</source>
        <translation>Edit group</translation>
    </message>
    <message>
        <source>Наименование</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Введите наименование группы</source>
        <translation>Enter the group's name</translation>
    </message>
    <message>
        <source>Ошибочное имя группы</source>
        <translation>Invalid group name</translation>
    </message>
    <message>
        <source>Имя группы не может быть пустым</source>
        <translation>The group name cannot be empty</translation>
    </message>
    <message>
        <source>Подчиненные отделы и пользователи:</source>
        <translation>Member units and users:</translation>
    </message>
    <message>
        <source>Добавить в группу</source>
        <translation>Add to the group</translation>
    </message>
</context>
<context>
    <name>HelpPage</name>
    <message>
        <source>Вы находитесь на вкладке &quot;Пользователи&quot;</source>
        <translation>You are on the &quot;Users&quot; tab</translation>
    </message>
    <message>
        <source>Вкладка &quot;Пользователи&quot; - список всех созданных пользователей организации.</source>
        <translation>The &quot;Users&quot; tab lists every user created in the organisation.</translation>
    </message>
    <message>
        <source>Для создания пользователя нажмите на кнопку: &quot;Создать пользователя&quot;.</source>
        <translation>To create a user, press &quot;Create a user&quot;.</translation>
    </message>
    <message>
        <source>Для редактирования уже существующего пользователя нажмите на него.</source>
        <translation>To edit an existing user, click it.</translation>
    </message>
    <message>
        <source>В данный момент функция удаления пользователя недоступна.</source>
        <translation>Deleting users is not available at the moment.</translation>
    </message>
    <message>
        <source>Вы находитесь на вкладке &quot;Отделы&quot;</source>
        <translation>You are on the &quot;Units&quot; tab</translation>
    </message>
    <message>
        <source>Отделы - вкладка, отображающая полную структуру организации с информацией о самой организации и ее отделах.</source>
        <translation>Units - the tab showing the organisation's whole structure, with the organisation itself and its units.</translation>
    </message>
    <message>
        <source>Для создания нового отдела нажмите на кнопку: &quot;Создать отдел&quot;.</source>
        <translation>To create a unit, press &quot;Create a unit&quot;.</translation>
    </message>
    <message>
        <source>Для редактирования уже существующего отдела нажмите на него.</source>
        <translation>To edit a unit, click it.</translation>
    </message>
    <message>
        <source>Для удаления отдела выделите его и нажмите на иконку удаления.</source>
        <translation>To delete a unit, select it and click the delete icon.</translation>
    </message>
    <message>
        <source>Вы находитесь на вкладке &quot;Группы&quot;</source>
        <translation>You are on the &quot;Groups&quot; tab</translation>
    </message>
    <message>
        <source>Группы видимости - группы в которые можно добавить пользователей либо отделы для коммуникации с другими группами.</source>
        <translation>Visibility groups - groups of users or units that can communicate with other groups.</translation>
    </message>
    <message>
        <source>Параметры видимости группы могут носить как однонаправленный, так и двунаправленный характер.</source>
        <translation>A group's visibility can be one-way or both ways.</translation>
    </message>
    <message>
        <source>Для создания новой группы нажмите на кнопку:  &quot;Создать группу&quot;.</source>
        <translation>To create a group, press &quot;Create a group&quot;.</translation>
    </message>
    <message>
        <source>Для редактирования уже существующий группы нажмите на неё.</source>
        <translation>To edit a group, click it.</translation>
    </message>
    <message>
        <source>Для удаления группы выделите её и нажмите на иконку удаления.</source>
        <translation>To delete a group, select it and click the delete icon.</translation>
    </message>
</context>
<context>
    <name>NodeControl</name>
    <message>
        <source>Добавить запись</source>
        <translation>Create note</translation>
    </message>
    <message>
        <source>Создать папку</source>
        <translation>Create Folder</translation>
    </message>
    <message>
        <source>Наименование</source>
        <translation>Name</translation>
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
        <source>Проблема</source>
        <translation>Trubl</translation>
    </message>
    <message>
        <source> Объект с таким именем уже есть</source>
        <translation>Dublicate object</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Вы уверены?</source>
        <translation>are you sure?</translation>
    </message>
</context>
<context>
    <name>AddNodeMenu</name>
    <message>
        <source>Аккаунт</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Заметка</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Контакт</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>Банковская карта</source>
        <translation>Credit card</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Новая папка</source>
        <translation>Folder</translation>
    </message>
</context>
<context>
    <name>EditNodeMenu</name>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>BasePage</name>
    <message>
        <source>Отменить</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Проблема</source>
        <translation>Trubl</translation>
    </message>
    <message>
        <source>Невозможно создать объект</source>
        <translation>Can&apos;t create object</translation>
    </message>
    <message>
        <source>Запись не сохранена. Введённые данные остались на странице.</source>
        <translation>The entry was not saved. What you entered is still on this page.</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>AccountPage</name>
    <message>
        <source>Новый аккаунт</source>
        <translation>New account</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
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
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Комментарий</source>
        <translation>Comment</translation>
    </message>
</context>
<context>
    <name>BankCardPage</name>
    <message>
        <source>Новая карта</source>
        <translation>New card</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name note</translation>
    </message>
    <message>
        <source>Номер карты</source>
        <translation>Card number</translation>
    </message>
    <message>
        <source>Имя держателя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Фамилия держателя</source>
        <translation>Surname</translation>
    </message>
    <message>
        <source>ММ</source>
        <translation>MM</translation>
    </message>
    <message>
        <source>ГГГГ</source>
        <translation>YYYY</translation>
    </message>
    <message>
        <source>Комментарий</source>
        <translation>Comment</translation>
    </message>
</context>
<context>
    <name>ContactPage</name>
    <message>
        <source>Новый контакт</source>
        <translation>New contact</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name note</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Фамилия</source>
        <translation>Surname</translation>
    </message>
    <message>
        <source>Компания</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>Телефон</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Комментарий</source>
        <translation>Comment</translation>
    </message>
</context>
<context>
    <name>MemoPage</name>
    <message>
        <source>Новая заметка</source>
        <translation>New note</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
</context>
<context>
    <name>FilePage</name>
    <message>
        <source>Новый файл</source>
        <translation>New File</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Сохранить файл</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>Выбрать файл</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>Файл не выбран. Сначала выберите файл.</source>
        <translation>No file chosen. Choose a file first.</translation>
    </message>
</context>
<context>
    <name>EntityWidget</name>
    <message>
        <source>Укажите файл</source>
        <translation>Select file</translation>
    </message>
    <message>
        <source>Место для сохранения</source>
        <translation>Choose a folder to save the file in</translation>
    </message>
</context>
<context>
    <name>AdministrationView</name>
    <message>
        <source>обновить</source>
        <translation>refresh</translation>
    </message>
    <message>
        <source>Отделы</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>Группы</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>Пользователи</source>
        <translation>Users</translation>
    </message>
</context>
<context>
    <name>UnitControl</name>
    <message>
        <source>Создать отдел</source>
        <translation>Create a unit</translation>
    </message>
    <message>
        <source>Уверены</source>
        <translation>Are you sure?</translation>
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
    <name>GroupControl</name>
    <message>
        <source>Создать группу</source>
        <translation>Create a group</translation>
    </message>
    <message>
        <source>Уверены</source>
        <translation>Are you sure?</translation>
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
    <name>ParentUnitField</name>
    <message>
        <source>Родительский отдел:</source>
        <translation>Parent unit:</translation>
    </message>
    <message>
        <source>Отдел</source>
        <translation>Unit</translation>
    </message>
</context>
<context>
    <name>AdminPage</name>
    <message>
        <source>Администраторы</source>
        <translation>Administrators</translation>
    </message>
    <message>
        <source>администраторы OU:</source>
        <translation>unit administrators:</translation>
    </message>
    <message>
        <source>Добавить администраторов</source>
        <translation>Add administrators</translation>
    </message>
</context>
<context>
    <name>ExtraPage</name>
    <message>
        <source>Дополнительно</source>
        <translation>More</translation>
    </message>
    <message>
        <source>группы OU:</source>
        <translation>unit groups:</translation>
    </message>
</context>
<context>
    <name>VisibilityPage</name>
    <message>
        <source>Настройки видимости</source>
        <translation>Visibility</translation>
    </message>
    <message>
        <source>Группы видимости</source>
        <translation>Visible groups</translation>
    </message>
</context>
<context>
    <name>ItemPopup</name>
    <message>
        <source>Организации</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>Пользователи</source>
        <translation>Users</translation>
    </message>
</context>
<context>
    <name>ChatWidget</name>
    <message>
        <source>Присоединяйтесь к видеоконференции.
Нажимая на эту ссылку, Вы покидаете Защищённый периметр Korvain и переходите в режим Открытой Конференции
</source>
        <translation>Join the video conference.
By following this link you leave the Korvain Secure Perimeter and enter Open Conference mode
</translation>
    </message>
    <message numerus="yes">
        <source> собеседников</source>
        <translation>
            <numerusform> member</numerusform>
            <numerusform> members</numerusform>
        </translation>
    </message>
    <message>
        <source>Груповой звонок</source>
        <translation>Group call</translation>
    </message>
    <message>
        <source>Конференция</source>
        <translation>Conference</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Отправить файл</source>
        <translation>Send file</translation>
    </message>
    <message>
        <source>Отправить сообщение</source>
        <translation>Send message</translation>
    </message>
    <message>
        <source>Идёт запрос ключа у владельца чата</source>
        <translation>Asking the chat owner for the key</translation>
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
        <source>Очистить переписку</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>Пометить как прочитанное</source>
        <translation>Mark as read</translation>
    </message>
    <message>
        <source>Информация о чате</source>
        <translation>Chat information</translation>
    </message>
    <message>
        <source>Файлы чата</source>
        <translation>Chat files</translation>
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
        <source>Вы уверены, что хотите удалить чат?
Это действие нельзя отменить</source>
        <translation>Are you sure you want to delete the chat?
This cannot be undone</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите покинуть чат?</source>
        <translation>Are you sure you want to leave the chat?</translation>
    </message>
    <message>
        <source>Вы уверены, что хотите очистить историю переписки?</source>
        <translation>Are you sure you want to clear the conversation history?</translation>
    </message>
    <message numerus="yes">
        <source>%1 собеседников</source>
        <translation>
            <numerusform>%1 member</numerusform>
            <numerusform>%1 members</numerusform>
        </translation>
    </message>
    <message>
        <source>Нет ключа чата: он запрошен, сообщение не отправлено. Отправьте его ещё раз, когда ключ придёт.</source>
        <translation>No chat key: it has been requested and the message was not sent. Send it again when the key arrives.</translation>
    </message>
    <message>
        <source>Выберете файл для загрузки</source>
        <translation>Choose a file to upload</translation>
    </message>
    <message>
        <source>Внимание</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Максимальный размер файла составляет %1</source>
        <translation>The maximum file size is %1</translation>
    </message>
</context>
<context>
    <name>ChatInfoWidget</name>
    <message>
        <source>Информация о чате</source>
        <translation>Chat information</translation>
    </message>
    <message>
        <source>К чату</source>
        <translation>Back to chat</translation>
    </message>
    <message numerus="yes">
        <source> собеседников</source>
        <translation>
            <numerusform> member</numerusform>
            <numerusform> members</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>OutsidePicture</name>
    <message>
        <source>Файл не удалось прочитать.</source>
        <translation>The file could not be read.</translation>
    </message>
    <message>
        <source>Картинки PNG или JPEG в файле нет.</source>
        <translation>The file holds no PNG or JPEG picture.</translation>
    </message>
    <message>
        <source>Картинка слишком велика: %1 × %2 пикселей.</source>
        <translation>The picture is too large: %1 × %2 pixels.</translation>
    </message>
    <message>
        <source>Картинка в файле повреждена или не читается.</source>
        <translation>The picture in the file is damaged or cannot be read.</translation>
    </message>
    <message>
        <source>Подходят только файлы .png и .jpg: у этого файла другое расширение.</source>
        <translation>Only .png and .jpg files can be used: this file has a different extension.</translation>
    </message>
</context>
<context>
    <name>ChatEditWidget</name>
    <message numerus="yes">
        <source>%1 участников</source>
        <translation>
            <numerusform>%1 member</numerusform>
            <numerusform>%1 members</numerusform>
        </translation>
    </message>
    <message>
        <source>Название группового чата</source>
        <translation>Group chat name</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Создание группового чата</source>
        <translation>New group chat</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Чат не сохранён</source>
        <translation>Chat not saved</translation>
    </message>
    <message>
        <source>Количество пользователей должно быть не менее трех</source>
        <translation>A chat needs at least three members</translation>
    </message>
    <message>
        <source>(удалён)</source>
        <translation>(deleted)</translation>
    </message>
    <message>
        <source>Нет открытого ключа у участников: %1. Чат не сохранён.</source>
        <translation>These members have no public key: %1. The chat was not saved.</translation>
    </message>
    <message>
        <source>Не удалось создать ключ чата. Чат не сохранён.</source>
        <translation>The chat key could not be made. The chat was not saved.</translation>
    </message>
    <message>
        <source>Открытый ключ не подходит у участников: %1. Чат не сохранён.</source>
        <translation>The public key of these members cannot be used: %1. The chat was not saved.</translation>
    </message>
    <message>
        <source>Выберете файл</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>Иконка не изменена</source>
        <translation>Icon not changed</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: чат не сохранён. Сохраните его ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: the chat was not saved. Save it again once the connection is back.</translation>
    </message>
</context>
<context>
    <name>Wnd_MsgHistory</name>
    <message>
        <source>Нет соединения с сервером: переписка загрузится, когда соединение восстановится.</source>
        <translation>No connection to the server: the conversation will load once the connection is back.</translation>
    </message>
</context>
<context>
    <name>Calls::ChatCallConnection</name>
    <message>
        <source>соединение устанавливается</source>
        <translation>connecting</translation>
    </message>
    <message>
        <source>соединение установлено</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>соединение разорвано</source>
        <translation>disconnected</translation>
    </message>
    <message>
        <source>соединение не удалось</source>
        <translation>connection failed</translation>
    </message>
    <message>
        <source>соединение закрыто</source>
        <translation>connection closed</translation>
    </message>
    <message>
        <source>соединение завершено</source>
        <translation>connection ended</translation>
    </message>
    <message>
        <source>публичный ключ отправлен</source>
        <translation>public key sent</translation>
    </message>
    <message>
        <source>ожидается публичный ключ</source>
        <translation>waiting for the public key</translation>
    </message>
    <message>
        <source> отправлен</source>
        <translation> sent</translation>
    </message>
    <message>
        <source> получен</source>
        <translation> received</translation>
    </message>
</context>
<context>
    <name>Calls::ChatCallWidget</name>
    <message>
        <source>Неизвестный чат</source>
        <translation>Unknown chat</translation>
    </message>
</context>
<context>
    <name>CallQuickWidget</name>
    <message>
        <source>Групповой звонок</source>
        <translation>Group call</translation>
    </message>
    <message>
        <source>Соединение установлено</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Информация об участниках</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>Входящий групповой звонок</source>
        <translation>Incoming group call</translation>
    </message>
    <message>
        <source>Исходящий групповой звонок</source>
        <translation>Outgoing group call</translation>
    </message>
    <message>
        <source>Обмен данными</source>
        <translation>Exchanging data</translation>
    </message>
</context>
<context>
    <name>UnsentNotice</name>
    <message>
        <source>Нет соединения с сервером: изменения не сохранены. Повторите, когда соединение восстановится.</source>
        <translation>No connection to the server: the changes were not saved. Try again once the connection is back.</translation>
    </message>
    <message>
        <source>Нет соединения с сервером</source>
        <translation>No connection to the server</translation>
    </message>
    <message>
        <source>Нет соединения с сервером: выход не выполнен. Выйдите ещё раз, когда соединение восстановится.</source>
        <translation>No connection to the server: you were not logged out. Log out again once the connection is back.</translation>
    </message>
</context>
</TS>
