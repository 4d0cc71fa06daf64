ev() { gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell -m org.gnome.Shell.Eval "$1"; }
ev "JSON.stringify(Main.layoutManager.monitors.map(m => [m.x, m.y, m.width, m.height, m.geometry_scale]))"
gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig -m org.gnome.Mutter.DisplayConfig.GetCurrentState | grep -o "'layout-mode': <[^>]*>\|'supports-changing-layout-mode': <[^>]*>"
cat /tmp/tmp.*/shell.log | grep -iv 'camera\|virtual monitor' | head -20
