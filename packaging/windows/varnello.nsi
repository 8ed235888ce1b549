; SPDX-License-Identifier: Apache-2.0
; The Windows installer (NSIS 3, Unicode): the programs into Program Files, Start-menu entries for
; all users, and an uninstaller registered with Windows that removes all of it again and leaves
; the user's Varnello.ini. make-installer.sh compiles it over the folder stage.sh gathers:
;   makensis -DVERSION=1.5 -DVERSION4=1.5.0.0 -DSTAGE=DIR -DOUTFILE=SETUP.exe [-DWITH_WINDOW]
; WITH_WINDOW: the stage holds varnello.exe (without it, for tests of a build with no window yet,
; the installer carries varnello-cli.exe alone and no shortcut to the window).

!ifndef VERSION | VERSION4 | STAGE | OUTFILE
  !error "define VERSION, VERSION4, STAGE and OUTFILE (make-installer.sh does)"
!endif

; A 64-bit installer for 64-bit programs: it runs wherever they do (also under a 64-bit-only
; Wine), and Program Files and the registry are the 64-bit ones without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS Win7 Win8 Win8.1 Win10

!include MUI2.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnello"
!define MENU_FOLDER "$SMPROGRAMS\Varnello"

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
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The installer speaks the user's language where it has it: the program's two.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

Function .onInit
  ; The registry's 64-bit view, where Windows lists 64-bit programs (a 64-bit installer's own).
  SetRegView 64
  ; Shortcuts for every user of the machine, as the programs are.
  SetShellVarContext all
FunctionEnd

Section "Varnello"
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
  ; In KiB, as Windows reads it.
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Removes what the installer put there, by name. Varnello.ini, which the program keeps beside
; itself when it may write there (as an administrator, or under Wine), is the user's: it stays,
; and so does the folder that holds it (RMDir without /r leaves a folder that is not empty).
Section "Uninstall"
  Delete "$INSTDIR\varnello-cli.exe"
  Delete "$INSTDIR\varnello.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\Varnello.lnk"
  Delete "${MENU_FOLDER}\Varnello (English).lnk"
  Delete "${MENU_FOLDER}\Uninstall.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
