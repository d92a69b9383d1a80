# bash completion for quarmel-sign
_quarmel_sign() {
  local cur prev words cword
  _init_completion || return

  local commands="keygen passwd sign index verify check info params pubkey"
  if [[ $cword -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local command=${words[1]}
  case $prev in
    --old-key | --remove-key)
      _filedir '@(pub|pub.txt)'
      return
      ;;
    -k | --key | --strong-key)
      if [[ $command == verify || $command == check ]]; then
        _filedir '@(pub|pub.txt)'
      else
        _filedir key
      fi
      return
      ;;
    --passphrase-file | --new-passphrase-file | --strong-passphrase-file)
      _filedir
      return
      ;;
    --pkcs11-module)
      _filedir so
      return
      ;;
    --pkcs11)
      COMPREPLY=($(compgen -W "pkcs11:" -- "$cur"))
      return
      ;;
    -o | --out | --id | --exclude | --serial | --expires | --code-page | -j | --jobs)
      return
      ;;
  esac

  local options
  case $command in
    keygen) options="--out -o --id --strong --force -f --no-password --passphrase-file --pkcs11 --pkcs11-module" ;;
    pubkey) options="--out -o --force -f --passphrase-file --pkcs11-module" ;;
    passwd) options="--key -k --no-password --passphrase-file --new-passphrase-file" ;;
    sign) options="--key -k --strong-key --index-role --replace --recursive -r --remove-key --jobs -j --quiet -q --passphrase-file --strong-passphrase-file --pkcs11-module" ;;
    index) options="--key -k --strong-key --sign-bases --follow-links --exclude --dry-run --allow-empty --serial --expires --no-release --old-key --force --jobs -j --quiet -q --passphrase-file --strong-passphrase-file --pkcs11-module" ;;
    verify) options="--key -k --builtin --every --strong-key --recursive -r --quiet -q --json" ;;
    check) options="--key -k --builtin --strong-key --code-page --list --json" ;;
    info | params) options="--json" ;;
    *) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
  elif [[ $command == pubkey ]]; then
    _filedir key
  elif [[ $command == index ]]; then
    _filedir -d
  elif [[ $command == check ]]; then
    # The folder first, then the names to look up.
    local i operands=0
    for ((i = 2; i < cword; i++)); do
      case ${words[i]} in
        -k | --key | --strong-key) ((i++)) ;;
        -*) ;;
        *) ((operands++)) ;;
      esac
    done
    ((operands == 0)) && _filedir -d
  elif [[ $command != params && $command != keygen && $command != passwd ]]; then
    _filedir
  fi
} &&
  complete -F _quarmel_sign quarmel-sign
