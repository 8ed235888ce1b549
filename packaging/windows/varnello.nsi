; SPDX-License-Identifier: Apache-2.0
; The Windows installer (NSIS 3, Unicode): the programs into Program Files, Start-menu entries for
; all users, and an uninstaller registered with Windows that removes all of it again and leaves
; the user's Varnello.ini. Two components beside the programs, off unless chosen: varnello-cli.exe
; on the machine's Path, and the C++ library (the -dev zip's headers, static libraries and CMake
; package). make-installer.sh compiles it over the folders stage.sh gathers:
;   makensis -DVERSION=1.5 -DVERSION4=1.5.0.0 -DSTAGE=DIR -DDEV_FILES=dev.nsh -DOUTFILE=SETUP.exe
;            [-DWITH_WINDOW]
; DEV_FILES: the library's File lines (the macros DEV_INSTALL and DEV_UNINSTALL), made by
; make-installer.sh from the staged library. WITH_WINDOW: the stage holds varnello.exe (without
; it, for tests of a build with no window yet, the installer carries varnello-cli.exe alone and no
; shortcut to the window). A silent install (/S) takes the components /PATH and /DEV on its
; command line, before /D=.

!ifndef VERSION | VERSION4 | STAGE | DEV_FILES | OUTFILE
  !error "define VERSION, VERSION4, STAGE, DEV_FILES and OUTFILE (make-installer.sh does)"
!endif

; A 64-bit installer for 64-bit programs: it runs wherever they do (also under a 64-bit-only
; Wine), and Program Files and the registry are the 64-bit ones without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS Win7 Win8 Win8.1 Win10

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinMessages.nsh
!include "${DEV_FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnello"
!define MENU_FOLDER "$SMPROGRAMS\Varnello"
; The machine's environment, whose Path every user's programs start with.
!define ENV_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; The longest Path this changes: NSIS's strings hold NSIS_MAX_STRLEN characters with the final
; zero, a read of a longer value fails or comes cut short, and the uninstaller's search takes two
; separators more. A longer Path is left as it is, never written back shortened.
!define /math PATH_MAX_LENGTH ${NSIS_MAX_STRLEN} - 3

Name "Varnello ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Varnello"
; The pages' foot names the program, not the tool that made the installer.
BrandingText "Varnello ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "Varnello"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Varnello ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "Varnello developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "Apache License 2.0"

!define MUI_ABORTWARNING
; The Apache licence asks nothing of whoever installs or runs the programs: shown, not agreed to.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenseBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!ifdef WITH_WINDOW
  !define MUI_FINISHPAGE_RUN
  !define MUI_FINISHPAGE_RUN_FUNCTION StartWindow
!endif
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The installer speaks the user's language where it has it: the program's two.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString LicenseBottom ${LANG_ENGLISH} "Varnello is free software under the Apache License 2.0. \
  You need not accept the licence to install or use it; it sets the terms for copying and \
  passing Varnello on."
LangString LicenseBottom ${LANG_JAPANESE} "Varnello は Apache License 2.0 のフリーソフトウェアです。\
  インストールや使用にライセンスへの同意は要りません。ライセンスは複製と再配布の条件を定めます。"
LangString ProgramsSection ${LANG_ENGLISH} "Varnello"
LangString ProgramsSection ${LANG_JAPANESE} "Varnello"
LangString ProgramsText ${LANG_ENGLISH} "The window (varnello.exe), varnello-cli.exe, the Start-menu \
  entries and the uninstaller."
LangString ProgramsText ${LANG_JAPANESE} "ウィンドウ (varnello.exe)、varnello-cli.exe、スタート メニューの\
  項目とアンインストーラー。"
LangString PathSection ${LANG_ENGLISH} "varnello-cli on Path"
LangString PathSection ${LANG_JAPANESE} "varnello-cli を Path に追加"
LangString PathText ${LANG_ENGLISH} "Adds the install folder to the end of the machine's Path, \
  so that varnello-cli runs from any command prompt. The uninstaller takes it out again."
LangString PathText ${LANG_JAPANESE} "インストール先のフォルダーをコンピューターの Path の末尾に加え、\
  どのコマンド プロンプトからも varnello-cli を実行できるようにします。アンインストールで取り除きます。"
LangString DevSection ${LANG_ENGLISH} "C++ library"
LangString DevSection ${LANG_JAPANESE} "C++ ライブラリ"
LangString DevText ${LANG_ENGLISH} "The headers, static libraries and CMake package (Varnello::core) \
  for programs of your own built with MinGW-w64, in include\ and lib\ of the install folder."
LangString DevText ${LANG_JAPANESE} "MinGW-w64 で作る独自のプログラムのためのヘッダー、静的ライブラリと \
  CMake パッケージ (Varnello::core)。インストール先の include\ と lib\ に入ります。"
LangString PathTooLong ${LANG_ENGLISH} "The machine's Path is too long for this installer to change \
  safely, so it was left as it is. Add $INSTDIR to it yourself to run varnello-cli from anywhere."
LangString PathTooLong ${LANG_JAPANESE} "コンピューターの Path が長すぎて安全に変更できないため、そのままに\
  しました。どこからでも varnello-cli を実行するには、$INSTDIR を手で加えてください。"
LangString UnPathTooLong ${LANG_ENGLISH} "The machine's Path is too long for the uninstaller to \
  change safely, so it was left as it is. Take $0 out of it yourself."
LangString UnPathTooLong ${LANG_JAPANESE} "コンピューターの Path が長すぎて安全に変更できないため、そのままに\
  しました。$0 を手で取り除いてください。"

Section "!$(ProgramsSection)" SecPrograms
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\varnello-cli.exe"
!ifdef WITH_WINDOW
  File "${STAGE}\varnello.exe"
!endif
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
!ifdef WITH_WINDOW
  CreateShortcut "${MENU_FOLDER}\Varnello.lnk" "$INSTDIR\varnello.exe"
  CreateShortcut "${MENU_FOLDER}\Varnello (English).lnk" "$INSTDIR\varnello.exe" "--lang en"
!endif
  CreateShortcut "${MENU_FOLDER}\Uninstall.lnk" "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Varnello"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Varnello developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
!ifdef WITH_WINDOW
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varnello.exe"
!endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "$(PathSection)" SecPath
  Call AddToPath
SectionEnd

Section /o "$(DevSection)" SecDev
  !insertmacro DEV_INSTALL
SectionEnd

; Last, so that the size holds every component chosen. In KiB, as Windows reads it.
Section "-Size"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} $(ProgramsText)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} $(PathText)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDev} $(DevText)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ; The registry's 64-bit view, where Windows lists 64-bit programs (a 64-bit installer's own).
  SetRegView 64
  ; Shortcuts for every user of the machine, as the programs are.
  SetShellVarContext all
  ; The components that a silent install has no page to choose on.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/DEV" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDev}
  ${EndIf}
FunctionEnd

!ifdef WITH_WINDOW
; The installer runs as an administrator; the window started from it should not, or it would
; keep its settings in Program Files. Explorer starts it as the user who is logged on.
Function StartWindow
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\varnello.exe"'
FunctionEnd
!endif

; The machine's Path, for the installer and the uninstaller alike (PREFIX is "" or "un.").
; ReadMachinePath: $0 the value, $1 "ok", "missing", or "long" (too long to change safely, or
; not a string). FindText: the first place of $R1 in $R0, case aside, in $R2 (-1: nowhere).
!macro PATH_FUNCTIONS PREFIX
Function ${PREFIX}ReadMachinePath
  ClearErrors
  ReadRegStr $0 HKLM "${ENV_KEY}" "Path"
  ${If} ${Errors}
    ; No such value, or one that does not fit: the names tell them apart.
    StrCpy $1 missing
    StrCpy $2 0
    ${Do}
      ClearErrors
      EnumRegValue $3 HKLM "${ENV_KEY}" $2
      ${If} ${Errors}
      ${OrIf} $3 == ""
        ${Break}
      ${EndIf}
      ${If} $3 == "Path"
        StrCpy $1 long
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    StrCpy $0 ""
  ${Else}
    StrLen $2 $0
    ${If} $2 > ${PATH_MAX_LENGTH}
      StrCpy $1 long
    ${Else}
      StrCpy $1 ok
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ${PREFIX}FindText
  StrLen $R3 $R0
  StrLen $R4 $R1
  IntOp $R3 $R3 - $R4
  StrCpy $R2 0
  ${DoWhile} $R2 <= $R3
    StrCpy $R5 $R0 $R4 $R2
    ${If} $R5 == $R1
      Return
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  StrCpy $R2 -1
FunctionEnd

Function ${PREFIX}PathChanged
  ; Programs started from now on see it (a command prompt opened afterwards).
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd
!macroend
!insertmacro PATH_FUNCTIONS ""
!insertmacro PATH_FUNCTIONS "un."

; Appends the install folder to the machine's Path unless it is there already, and records in
; the uninstall key exactly what was appended, for the uninstaller to take out.
Function AddToPath
  Call ReadMachinePath
  ${If} $1 == long
    DetailPrint "$(PathTooLong)"
    MessageBox MB_OK|MB_ICONINFORMATION "$(PathTooLong)" /SD IDOK
    Return
  ${EndIf}
  StrCpy $R0 ";$0;"
  StrCpy $R1 ";$INSTDIR;"
  Call FindText
  ${If} $R2 >= 0
    DetailPrint "Path already holds $INSTDIR"
    Return
  ${EndIf}
  StrCpy $4 ";$INSTDIR"
  StrCpy $5 $0 "" -1
  ${If} $0 == ""
  ${OrIf} $5 == ";"
    StrCpy $4 "$INSTDIR"
  ${EndIf}
  StrLen $5 "$0$4"
  ${If} $5 > ${PATH_MAX_LENGTH}
    DetailPrint "$(PathTooLong)"
    MessageBox MB_OK|MB_ICONINFORMATION "$(PathTooLong)" /SD IDOK
    Return
  ${EndIf}
  ; The system's own Path is REG_EXPAND_SZ: the %SystemRoot% in it stays as it was written.
  WriteRegExpandStr HKLM "${ENV_KEY}" "Path" "$0$4"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "PathAppended" "$4"
  DetailPrint "Path: appended $4"
  Call PathChanged
FunctionEnd

; Takes out of the machine's Path what AddToPath appended: cut off the end when it is still
; the end, else the one entry between separators, wherever another installer has moved it.
Function un.RemoveFromPath
  ReadRegStr $6 HKLM "${UNINSTALL_KEY}" "PathAppended"
  ${If} $6 == ""
    Return
  ${EndIf}
  Call un.ReadMachinePath
  ${If} $1 == missing
    Return
  ${EndIf}
  StrCpy $7 $6
  StrCpy $8 $7 1
  ${If} $8 == ";"
    StrCpy $7 $7 "" 1 ; the entry itself
  ${EndIf}
  ${If} $1 == long
    Push $0
    StrCpy $0 $7
    DetailPrint "$(UnPathTooLong)"
    MessageBox MB_OK|MB_ICONINFORMATION "$(UnPathTooLong)" /SD IDOK
    Pop $0
    Return
  ${EndIf}
  StrLen $8 $6
  StrCpy $9 $0 "" -$8
  StrLen $R6 $0
  ${If} $9 == $6
  ${AndIf} $R6 >= $8
    IntOp $R6 $R6 - $8
    StrCpy $0 $0 $R6
  ${Else}
    StrCpy $R0 ";$0;"
    StrCpy $R1 ";$7;"
    Call un.FindText
    ${If} $R2 < 0
      DetailPrint "Path no longer holds $7"
      Return
    ${EndIf}
    StrCpy $R5 $R0 $R2 ; before the entry
    StrLen $R4 $R1
    IntOp $R4 $R4 + $R2
    StrCpy $R6 $R0 "" $R4 ; after it
    StrCpy $0 "$R5;$R6"
    StrCpy $0 $0 "" 1
    StrCpy $0 $0 -1
  ${EndIf}
  WriteRegExpandStr HKLM "${ENV_KEY}" "Path" "$0"
  DetailPrint "Path: took out $7"
  Call un.PathChanged
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Removes what the installer put there, by name. Varnello.ini, which the program keeps beside
; itself when it may write there (as an administrator, or under Wine), is the user's: it stays,
; and so does the folder that holds it (RMDir without /r leaves a folder that is not empty).
Section "Uninstall"
  Call un.RemoveFromPath

  Delete "$INSTDIR\varnello-cli.exe"
  Delete "$INSTDIR\varnello.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  !insertmacro DEV_UNINSTALL
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\Varnello.lnk"
  Delete "${MENU_FOLDER}\Varnello (English).lnk"
  Delete "${MENU_FOLDER}\Uninstall.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
