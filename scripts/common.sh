# Shared by the scripts in this folder: installing what a fresh Debian 12 machine lacks.

# Installs the given Debian packages that are not installed yet (as root, or through sudo).
install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# An 8-bit locale for the encoding tests; Debian ships only C.UTF-8 ready-made.
ensure_latin1_locale() {
  if locale -a 2>/dev/null | grep -qix 'en_US.iso88591'; then
    return 0
  fi
  echo "Generating the en_US.ISO-8859-1 locale"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" localedef -i en_US -f ISO-8859-1 en_US.ISO-8859-1
}

# Prints the number of parallel build jobs: every core on a machine of one or two cores,
# half the cores on a larger one, so that a build leaves room for the machine's other work.
build_jobs() {
  local cores
  cores="$(nproc 2>/dev/null || echo 2)"
  echo $(( cores > 2 ? cores / 2 : (cores > 1 ? 2 : 1) ))
}

# Starts a private X server on the first free display at 96 dpi, for a run that has none:
# Xvfb writes the display's number into a file in FOLDER once it takes connections, so
# this waits for that (or for Xvfb's end) rather than for a fixed time. Sets xvfb to its
# process id, for the caller's clean-up, and exports DISPLAY. Returns 1 when it did not
# start. Usage: start_private_xvfb FOLDER SCREEN (for example 1024x768x24)
start_private_xvfb() {
  local folder="$1" screen="$2"
  Xvfb -displayfd 3 -screen 0 "$screen" -dpi 96 -nolisten tcp 3>"$folder/display" 2>/dev/null &
  xvfb=$!
  local _
  for _ in $(seq 200); do
    [ -s "$folder/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$folder/display" ] || return 1
  DISPLAY=":$(head -n1 "$folder/display")"
  export DISPLAY
}

# Ends what a run on a private X server and Wine prefix started, whatever its outcome:
# the prefix's Wine server, the Xvfb of start_private_xvfb (when xvfb names one), and the
# run's FOLDER. Usage: end_private_wine_run PREFIX FOLDER
end_private_wine_run() {
  WINEPREFIX="$1" wineserver -k >/dev/null 2>&1 || true
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$2"
}
