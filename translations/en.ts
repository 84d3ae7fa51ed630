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
</TS>
