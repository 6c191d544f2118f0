# sway: a bindsym line in the user's config (~/.config/sway/config), then
# swaymsg reload. sway reads the first config it finds, the user's before
# /etc/sway/config.
desktop_name=sway
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
user_configs="$HOME/.sway/config $config_home/sway/config $HOME/.i3/config $config_home/i3/config"
new_config=$config_home/sway/config
system_configs="/etc/sway/config"
# sway runs an exec of one quoted word as that word without its quotes
# (exec 'a b' runs a b through sh -c): a path the shell needs quoted goes in
# double quotes as well, so that the shell still sees it as one word.
binding_line() {
  run=$(shell_word "$brantivo")
  case $run in "'"*) run="\"$run\"" ;; esac
  printf 'bindsym %s exec %s\n' "$(bindsym_chord)" "$run"
}
msg=swaymsg reload_key=Super+Shift+C
. "$parts/bindsym_config.sh"
