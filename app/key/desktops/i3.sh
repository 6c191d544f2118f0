# i3: a bindsym line in the user's config (~/.config/i3/config), then
# i3-msg reload. i3 reads the first config it finds, the user's before
# /etc/xdg/i3/config and /etc/i3/config.
desktop_name=i3
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
user_configs="$config_home/i3/config $HOME/.i3/config"
new_config=$config_home/i3/config
system_configs="/etc/xdg/i3/config /etc/i3/config"
# --no-startup-id: Brantivo shows no startup notification, so none is waited for.
binding_line() { printf 'bindsym %s exec --no-startup-id %s\n' "$(bindsym_chord)" "$(shell_word "$brantivo")"; }
msg=i3-msg reload_key=Mod+Shift+C
. "$parts/bindsym_config.sh"
