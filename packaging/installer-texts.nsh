; The installer's and uninstaller's own texts, in English and Polish (read as UTF-8).
; makensis warns, and so fails the build, when a text lacks one of the two languages.

LangString ModeTitle ${LANG_ENGLISH} "Choose Users"
LangString ModeTitle ${LANG_POLISH} "Wybierz użytkowników"
LangString ModeSubtitle ${LANG_ENGLISH} "Choose for whom to install $(^NameDA)."
LangString ModeSubtitle ${LANG_POLISH} "Wybierz, dla kogo zainstalować $(^NameDA)."
LangString ModeText ${LANG_ENGLISH} "$(^NameDA) can be installed for you alone, without administrator rights, or for every user of this computer, which needs them. $(^ClickNext)"
LangString ModeText ${LANG_POLISH} "$(^NameDA) można zainstalować tylko dla siebie, bez uprawnień administratora, albo dla wszystkich użytkowników tego komputera, co ich wymaga. $(^ClickNext)"
LangString ModeCurrentUser ${LANG_ENGLISH} "Only for me"
LangString ModeCurrentUser ${LANG_POLISH} "Tylko dla mnie"
LangString ModeAllUsers ${LANG_ENGLISH} "For all users of this computer (needs administrator rights)"
LangString ModeAllUsers ${LANG_POLISH} "Dla wszystkich użytkowników tego komputera (wymaga uprawnień administratora)"
LangString NeedsAdmin ${LANG_ENGLISH} "Installing or removing $(^NameDA) for all users needs administrator rights, which this account does not have now. Nothing has been changed.$\r$\n$\r$\nInstall it only for yourself, or start the program again with $\"Run as administrator$\"."
LangString NeedsAdmin ${LANG_POLISH} "Instalacja lub usunięcie $(^NameDA) dla wszystkich użytkowników wymaga uprawnień administratora, których to konto teraz nie ma. Nic nie zostało zmienione.$\r$\n$\r$\nZainstaluj program tylko dla siebie albo uruchom go ponownie poleceniem $\"Uruchom jako administrator$\"."
LangString ElevationDeclined ${LANG_ENGLISH} "Installing or removing $(^NameDA) for all users needs administrator rights, and the request for them was declined. Nothing has been changed."
LangString ElevationDeclined ${LANG_POLISH} "Instalacja lub usunięcie $(^NameDA) dla wszystkich użytkowników wymaga uprawnień administratora, a prośba o nie została odrzucona. Nic nie zostało zmienione."
LangString ProgramOpen ${LANG_ENGLISH} "A notice of $(^NameDA) is open, so the program cannot be replaced or removed now.$\r$\n$\r$\nClose the notice with its OK button, then click Retry. Cancel stops here and changes nothing."
LangString ProgramOpen ${LANG_POLISH} "Komunikat programu $(^NameDA) jest otwarty, więc nie można teraz zastąpić ani usunąć programu.$\r$\n$\r$\nZamknij komunikat przyciskiem OK, a potem spróbuj ponownie. Anuluj kończy tutaj, niczego nie zmieniając."

LangString SecProgramName ${LANG_ENGLISH} "Vevedozaduzud (required)"
LangString SecProgramName ${LANG_POLISH} "Vevedozaduzud (wymagany)"
LangString SecStartupName ${LANG_ENGLISH} "Show the notice at each logon"
LangString SecStartupName ${LANG_POLISH} "Pokazuj komunikat przy każdym logowaniu"

LangString FinishText ${LANG_ENGLISH} "$(^NameDA) has been installed.$\r$\n$\r$\nOn a day with a notice it shows it in a small window at logon (if you kept that option) or whenever you start it from the Start menu. On other days it shows nothing.$\r$\n$\r$\nClick Finish to close Setup."
LangString FinishText ${LANG_POLISH} "$(^NameDA) został zainstalowany.$\r$\n$\r$\nW dniu, który ma swój komunikat, program pokazuje go w małym okienku przy logowaniu (jeśli zostawiono tę opcję) lub po uruchomieniu z menu Start. W pozostałe dni nic nie pokazuje.$\r$\n$\r$\nKliknij 'Zakończ', aby zamknąć instalator."

; The Add/Remove Programs entry, written in the language the installer ran in. The publisher is
; a name and reads the same in both.
LangString DisplayName ${LANG_ENGLISH} "Vevedozaduzud (notice of the day)"
LangString DisplayName ${LANG_POLISH} "Vevedozaduzud (komunikat dnia)"
LangString Publisher ${LANG_ENGLISH} "v_u"
LangString Publisher ${LANG_POLISH} "v_u"
