# KDE Plasma: the global shortcut of Brantivo's launcher entry,
# brantivo.desktop, which kglobalaccel starts (the service inside KWin on
# Plasma 5.27 Wayland, kglobalacceld on Plasma 6). The package gives it
# Super+Alt+B as its default (X-KDE-Shortcuts); this sets or clears it
# through kglobalaccel's D-Bus interface, which takes it at once and writes
# it to ~/.config/kglobalshortcutsrc (the command keeps a copy of that file
# from before). The keys go over D-Bus as Qt's key codes.
desktop_name="KDE Plasma"
needs dbus-send
action_id="brantivo.desktop,_launch,Brantivo,Brantivo"
shortcuts_file=${XDG_CONFIG_HOME:-$HOME/.config}/kglobalshortcutsrc

kglobalaccel() { # METHOD ARG...
  method=$1
  shift
  dbus-send --session --print-reply --reply-timeout=5000 --dest=org.kde.kglobalaccel /kglobalaccel \
    "org.kde.KGlobalAccel.$method" "$@" 2>&1
}
# kglobalaccel answers only in a Plasma session. Its answer is the action's
# key as it is before any change: own_key reads it.
answer=$(kglobalaccel shortcut "array:string:$action_id") ||
  fail "KDE's global shortcuts service (org.kde.kglobalaccel) does not answer: $(printf '%s' "$answer" | head -n 1)"

# The key as Qt's key code: the modifiers' bits and the key's code.
qt_code() {
  code=0
  [ $key_super = 0 ] || code=$((code | 0x10000000))
  [ $key_ctrl = 0 ] || code=$((code | 0x04000000))
  [ $key_alt = 0 ] || code=$((code | 0x08000000))
  [ $key_shift = 0 ] || code=$((code | 0x02000000))
  case $key_name in
    F*) code=$((code | (0x0100002F + ${key_name#F}))) ;;
    *) code=$((code | $(printf '%d' "'$key_name"))) ;;
  esac
  echo $code
}
# A Qt key code as a canonical chord (only the keys this command names).
chord_of_code() {
  code=$1
  chord=
  [ $((code & 0x10000000)) = 0 ] || chord=${chord}Super+
  [ $((code & 0x04000000)) = 0 ] || chord=${chord}Ctrl+
  [ $((code & 0x08000000)) = 0 ] || chord=${chord}Alt+
  [ $((code & 0x02000000)) = 0 ] || chord=${chord}Shift+
  key_code=$((code & 0x01FFFFFF))
  if [ $key_code -ge $((0x01000030)) ] && [ $key_code -le $((0x01000047)) ]; then
    echo "${chord}F$((key_code - 0x0100002F))"
  elif [ $key_code -gt 32 ] && [ $key_code -lt 127 ]; then
    echo "$chord$(printf "\\$(printf '%03o' $key_code)")"
  else
    echo "${chord}key $key_code"
  fi
}
ints() { printf '%s\n' "$1" | sed -n 's/^ *int32 //p'; }

own_key() {
  for code in $(ints "$answer"); do
    [ "$code" = 0 ] || { chord_of_code "$code"; break; }
  done
}

# The action holding the key, as [component, action, component's name,
# action's name].
holder_of() {
  held=$(kglobalaccel action "int32:$(qt_code)" | sed -n 's/^ *string "\(.*\)"$/\1/p')
  [ -n "$held" ] || return 0
  component=$(printf '%s\n' "$held" | sed -n 1p)
  [ "$component" != brantivo.desktop ] || return 0
  name=$(printf '%s\n' "$held" | sed -n 4p)
  [ -n "$name" ] || name=$(printf '%s\n' "$held" | sed -n 2p)
  echo "'$name' of $(printf '%s\n' "$held" | sed -n 3p) ($component)"
}

write_binding() {
  code=0
  [ -z "$1" ] || code=$(qt_code)
  # kglobalaccel starts a launcher entry only where it loaded the entry as
  # one, when its session started (Plasma 6 also when applications are
  # installed): a key given to a name it has not loaded would start nothing.
  if [ -n "$1" ] && kglobalaccel getComponent string:brantivo.desktop | grep -q NoSuchComponent; then
    fail "KDE's global shortcuts service has not loaded Brantivo's launcher entry (brantivo.desktop) yet, so a key would start nothing: it loads it when the session starts, so log out and in (the package's key, $default_key, then works)"
  fi
  [ ! -f "$shortcuts_file" ] || cp -p "$shortcuts_file" "$shortcuts_file.brantivo-key-backup" || return 1
  kglobalaccel doRegister "array:string:$action_id" >/dev/null &&
    kglobalaccel setForeignShortcut "array:string:$action_id" "array:int32:$code" >/dev/null
}
reload() { :; }
