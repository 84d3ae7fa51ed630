<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>TextField</name>
    <message>
        <source>Cut</source>
        <translation>Вырезать</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Вставить</translation>
    </message>
</context>
<context>
    <name>FileSystem::FilesWidget</name>
    <message>
        <source>save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
</context>
<context>
    <name>FilesWidget</name>
    <message>
        <source>Form</source>
        <translation>Файлы</translation>
    </message>
</context>
<context>
    <name>SelectFileTypeWidget</name>
    <message>
        <source>Form</source>
        <translation>Файловое хранилище</translation>
    </message>
</context>
<context>
    <name>FileItemWidget</name>
    <message>
        <source>Form</source>
        <translation>Файл</translation>
    </message>
</context>
<context>
    <name>ChatFilesWidget</name>
    <message>
        <source>Form</source>
        <translation>Файлы чата</translation>
    </message>
</context>
<context>
    <name>BasePopup</name>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Заголовок</translation>
    </message>
</context>
<context>
    <name>PropertyAdapter</name>
    <message>
        <source>Value can&apos;t be set</source>
        <translation>Не удалось задать значение</translation>
    </message>
</context>
<context>
    <name>PropertyController</name>
    <message>
        <source>Value can&apos;t be set</source>
        <translation>Не удалось задать значение</translation>
    </message>
</context>
<context>
    <name>ContactListWidgetV2</name>
    <message>
        <source>Contacts</source>
        <translation>Контакты</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Группы</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>Cоздать групповой чат</source>
        <translation>Создать групповой чат</translation>
    </message>
    <message>
        <source>Найдено Глобально</source>
        <translation>Найдено глобально</translation>
    </message>
</context>
<context>
    <name>AccountWidget</name>
    <message>
        <source>Login</source>
        <translation>Логин</translation>
    </message>
    <message>
        <source>(*.png *.jpg)</source>
        <translation>Изображения (*.png *.jpg)</translation>
    </message>
    <message>
        <source>Подтверждения пароля</source>
        <translation>Подтверждение пароля</translation>
    </message>
    <message>
        <source>Новый пароль совпадает с старым</source>
        <translation>Новый пароль совпадает со старым</translation>
    </message>
    <message>
        <source>Выберете файл</source>
        <translation>Выберите файл</translation>
    </message>
</context>
<context>
    <name>SubscribeRequestDialog</name>
    <message>
        <source>SubscribeRequestDialog.Title_long_msg</source>
        <translation>Слишком длинное сообщение</translation>
    </message>
    <message>
        <source>SubscribeRequestDialog.long_msg</source>
        <translation>Превышена максимальная длина сообщения.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>online</source>
        <translation>в сети</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>не в сети</translation>
    </message>
    <message>
        <source>b</source>
        <translation> байт</translation>
    </message>
    <message>
        <source>Kb</source>
        <translation> Кб</translation>
    </message>
    <message>
        <source>Mb</source>
        <translation> Мб</translation>
    </message>
    <message>
        <source>Gb</source>
        <translation> Гб</translation>
    </message>
</context>
<context>
    <name>SettingsWidget</name>
    <message>
        <source>F.A.Q.</source>
        <translation>Вопросы и ответы</translation>
    </message>
</context>
<context>
    <name>QZDWidgetInfoDialog</name>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>EmailForInviteDialog</name>
    <message>
        <source>Form</source>
        <translation>Приглашение новой команды</translation>
    </message>
    <message>
        <source>Email: </source>
        <translation>Эл. почта: </translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Адрес электронной почты</translation>
    </message>
</context>
<context>
    <name>SessionItemView</name>
    <message>
        <source>ip</source>
        <translation>IP-адрес</translation>
    </message>
</context>
<context>
    <name>UserSearchCode</name>
    <message>
        <source>Dialog</source>
        <translation>Код поиска пользователя</translation>
    </message>
</context>
<context>
    <name>Wnd_Registration</name>
    <message>
        <source>Отображамое имя</source>
        <translation>Отображаемое имя</translation>
    </message>
    <message>
        <source>Приглашение не действительно</source>
        <translation>Приглашение недействительно</translation>
    </message>
    <message>
        <source>Пользователь с таким eMail уже существует</source>
        <translation>Пользователь с таким адресом электронной почты уже существует</translation>
    </message>
    <message>
        <source>Пароль не может быть короче 8 символов и обязательно должен содержать большие буквы, маленькие буквы и цифры. Используйте только буквы (az, A–Z), цифры и символы</source>
        <translation>Пароль не может быть короче 8 символов и обязательно должен содержать большие буквы, маленькие буквы и цифры. Используйте только латинские буквы (a–z, A–Z), цифры и символы</translation>
    </message>
</context>
<context>
    <name>SecurityWidget</name>
    <message>
        <source>Пароль под принуждением не может совпадать с текущем паролем</source>
        <translation>Пароль под принуждением не может совпадать с текущим паролем</translation>
    </message>
</context>
<context>
    <name>WSClient</name>
    <message>
        <source>Ваша сессия скомпроментирована. Пожалуйста, переподключитесь.</source>
        <translation>Ваша сессия скомпрометирована. Пожалуйста, переподключитесь.</translation>
    </message>
</context>
<context>
    <name>BaseDialog</name>
    <message>
        <source>Вставьте этот код &quot;%1&quot; без кавычек в поле поиска на вкладе «Контакты» и вы найдете пользователя, создавшего приглашение. Код действителен до: %2.</source>
        <translation>Вставьте этот код «%1» без кавычек в поле поиска на вкладке «Контакты», и вы найдёте пользователя, создавшего приглашение. Код действителен до: %2.</translation>
    </message>
</context>
<context>
    <name>UserMessageWidget</name>
    <message>
        <source>Korvain Private Room</source>
        <translation>Приватная комната Korvain</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Сохранить</translation>
    </message>
</context>
<context>
    <name>MainPage</name>
    <message>
        <source>E-mail</source>
        <translation>Эл. почта</translation>
    </message>
    <message>
        <source>пользователи OU:</source>
        <translation>пользователи отдела:</translation>
    </message>
</context>
<context>
    <name>AdminPage</name>
    <message>
        <source>администраторы OU:</source>
        <translation>администраторы отдела:</translation>
    </message>
</context>
<context>
    <name>ExtraPage</name>
    <message>
        <source>группы OU:</source>
        <translation>группы отдела:</translation>
    </message>
</context>
<context>
    <name>InviteDialog</name>
    <message>
        <source>E-mail</source>
        <translation>Эл. почта</translation>
    </message>
</context>
<context>
    <name>CallsSettingsWidget</name>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
</context>
</TS>
