; Brantivo's Windows setup: installs brantivo.exe, the README and the licence
; for the current user alone, without administrator rights, gives it a
; Start-menu shortcut with a shortcut key, and an uninstaller that the apps
; list (Settings, Apps) shows. packaging/CMakeLists.txt runs makensis on it
; with VERSION, FILE_VERSION (four numbers), PUBLISHER, COPYRIGHT, EXE,
; README, LICENSE, ICON and OUTFILE defined.
;
; Command line, besides NSIS's own /S (silent) and /D=FOLDER (the folder):
;   /HOTKEY=KEYS   the shortcut key, as Ctrl+Alt+F8, Ctrl+Shift+K, F7...;
;                  /HOTKEY=none leaves the shortcut without one
; Without /HOTKEY the key is the one the installed shortcut has, when there is
; one (so that a newer setup keeps what the user chose), else the default.
; A /HOTKEY that names no key ends setup with status 2 before it changes
; anything.

; A 64-bit setup for the 64-bit program: it runs where brantivo.exe does, and
; wine64 runs it without 32-bit wine.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define APP Brantivo
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define SHORTCUT "$SMPROGRAMS\${APP}.lnk"
; Ctrl+Alt+F8. A function key types no character on any keyboard layout, with
; any modifier (Ctrl+Alt is AltGr, which on many layouts types a character
; with a letter), and Ctrl+Alt+F8 is not among the keys that Windows, the
; common browsers and Office are known to bind.
; The word is IShellLink's: the key's virtual-key code in the low byte, its
; HOTKEYF_ modifiers in the high byte.
!define DEFAULT_HOTKEY 0x0677

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
; A newer setup goes where the older one installed.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" InstallLocation
BrandingText "${APP} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

VIProductVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 ProductName "${APP}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 FileDescription "${APP} ${VERSION} setup"

Var HotKey
Var HotKeyControl

Page custom HotKeyPage HotKeyPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

; $R0: the name of a key as /HOTKEY writes it (F1 to F24, a letter, a digit).
; Gives $R1, its virtual-key code, or 0 for a name that is none of these.
Function KeyCode
  StrCpy $R1 0
  StrLen $R2 $R0
  ${If} $R2 == 1
    ; Letters and digits are their own (upper-case) codes; StrCmp ignores case.
    StrCpy $R3 0
    ${Do}
      StrCpy $R4 "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" 1 $R3
      ${If} $R4 == ""
        ${Break}
      ${EndIf}
      ${If} $R4 == $R0
        ${If} $R3 < 10
          IntOp $R1 0x30 + $R3
        ${Else}
          IntOp $R1 0x37 + $R3
        ${EndIf}
        ${Break}
      ${EndIf}
      IntOp $R3 $R3 + 1
    ${Loop}
  ${ElseIf} $R2 <= 3
    StrCpy $R4 $R0 1
    StrCpy $R5 $R0 "" 1
    ; The number is made of digits only: "F1x" or "F+1" is no key.
    IntOp $R6 $R5 + 0
    ${If} $R4 == "F"
    ${AndIf} "$R6" == "$R5"
    ${AndIf} $R6 >= 1
    ${AndIf} $R6 <= 24
      IntOp $R1 0x6F + $R6
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R0: the value of /HOTKEY. Gives $HotKey, or the error flag when it names
; no key.
Function ParseHotKey
  ClearErrors
  ${If} $R0 == "none"
    StrCpy $HotKey 0
    Return
  ${EndIf}
  StrCpy $R7 0 ; the modifiers so far
  ${Do}
    ; The part before the first "+" is a modifier; the last part is the key.
    StrCpy $R8 0
    ${Do}
      StrCpy $R9 $R0 1 $R8
      ${If} $R9 == "+"
      ${OrIf} $R9 == ""
        ${Break}
      ${EndIf}
      IntOp $R8 $R8 + 1
    ${Loop}
    ${If} $R9 == ""
      ${Break}
    ${EndIf}
    StrCpy $R9 $R0 $R8
    IntOp $R8 $R8 + 1
    StrCpy $R0 $R0 "" $R8
    ${If} $R9 == "Ctrl"
    ${OrIf} $R9 == "Control"
      IntOp $R7 $R7 | ${HOTKEYF_CONTROL}
    ${ElseIf} $R9 == "Alt"
      IntOp $R7 $R7 | ${HOTKEYF_ALT}
    ${ElseIf} $R9 == "Shift"
      IntOp $R7 $R7 | ${HOTKEYF_SHIFT}
    ${Else}
      SetErrors
      Return
    ${EndIf}
  ${Loop}
  Call KeyCode
  ${If} $R1 = 0
    SetErrors
    Return
  ${EndIf}
  IntOp $R7 $R7 << 8
  IntOp $HotKey $R7 | $R1
FunctionEnd

; The shortcut's key through IShellLink: with $0 "get" it reads the key of
; the shortcut at $1 into $HotKey (unchanged where there is no shortcut), with
; "set" it gives the shortcut $HotKey and saves it.
!define CLSID_ShellLink {00021401-0000-0000-C000-000000000046}
!define IID_IShellLinkW {000214F9-0000-0000-C000-000000000046}
!define IID_IPersistFile {0000010b-0000-0000-C000-000000000046}
Function ShortcutKey
  System::Call 'ole32::CoCreateInstance(g "${CLSID_ShellLink}", p 0, i 1, g "${IID_IShellLinkW}", *p .r2) i .r3'
  ${If} $3 <> 0
    Return
  ${EndIf}
  ; IUnknown::QueryInterface (0) for IPersistFile, then its Load (5).
  System::Call '$2->0(g "${IID_IPersistFile}", *p .r4) i .r3'
  ${If} $3 = 0
    System::Call '$4->5(w r1, i 0) i .r3'
    ${If} $3 = 0
      ${If} $0 == "get"
        ; IShellLinkW::GetHotkey (12) writes a WORD.
        System::Call '$2->12(*i 0 r5) i .r3'
        ${If} $3 = 0
          IntOp $HotKey $5 & 0xFFFF
        ${EndIf}
      ${Else}
        ; IShellLinkW::SetHotkey (13), IPersistFile::Save (6).
        System::Call '$2->13(i $HotKey) i .r3'
        System::Call '$4->6(w r1, i 1) i .r3'
      ${EndIf}
    ${EndIf}
    System::Call '$4->2()'
  ${EndIf}
  System::Call '$2->2()'
FunctionEnd

Function .onInit
  SetShellVarContext current
  StrCpy $HotKey ${DEFAULT_HOTKEY}
  ${If} ${FileExists} "${SHORTCUT}"
    StrCpy $0 get
    StrCpy $1 "${SHORTCUT}"
    Call ShortcutKey
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/HOTKEY=" $R0
  ${IfNot} ${Errors}
    StrCpy $9 $R0
    Call ParseHotKey
    ${If} ${Errors}
      MessageBox MB_ICONSTOP "/HOTKEY=$9 names no key. Write it as Ctrl+Alt+F8, Ctrl+Shift+K or F7, or /HOTKEY=none for no key." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function HotKeyPage
  !insertmacro MUI_HEADER_TEXT "Shortcut key" "The keys that start ${APP} from anywhere"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 40u "Setup puts ${APP} into the Start menu. Copy a video advertisement's debug data, then press these keys: the clipboard holds the video's link.$\r$\n$\r$\nClick into the field and press the keys you want; Backspace leaves ${APP} without a key. You can change it later in the Properties of the Start-menu shortcut."
  Pop $0
  ${NSD_CreateHotKey} 0 48u 50% 14u ""
  Pop $HotKeyControl
  ; As in a shortcut's Properties: a key alone, or with Shift alone, becomes
  ; Ctrl+Alt and the key, since it would be taken from every program.
  IntOp $0 ${HKCOMB_NONE} | ${HKCOMB_S}
  IntOp $1 ${HOTKEYF_CONTROL} | ${HOTKEYF_ALT}
  SendMessage $HotKeyControl ${HKM_SETRULES} $0 $1
  SendMessage $HotKeyControl ${HKM_SETHOTKEY} $HotKey 0
  ; The keys pressed first go into the field; Enter goes on.
  ${NSD_SetFocus} $HotKeyControl
  nsDialogs::Show
FunctionEnd

Function HotKeyPageLeave
  SendMessage $HotKeyControl ${HKM_GETHOTKEY} 0 0 $HotKey
FunctionEnd

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${EXE}"
  File "${README}"
  File "${LICENSE}"
  File "/oname=brantivo.ico" "${ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\brantivo.exe" "" "$INSTDIR\brantivo.ico" 0 SW_SHOWNORMAL "" \
    "Turns a video advertisement's copied debug data into its YouTube link"
  StrCpy $0 set
  StrCpy $1 "${SHORTCUT}"
  Call ShortcutKey

  WriteRegStr HKCU "${UNINSTALL_KEY}" DisplayName "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\brantivo.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" NoRepair 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" EstimatedSize $0
SectionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section Uninstall
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\brantivo.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\brantivo.ico"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
