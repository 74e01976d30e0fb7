# fish completion for shxtool: commands, their options, archives and folders.

set -l commands list extract cat check missions activate deactivate terrains sounds add replace rename remove create compact

complete -c shxtool -f
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version and exit'
complete -c shxtool -s h -l help -d 'Print the help and exit'
complete -c shxtool -s q -l quiet -d 'Say only what was asked for, and errors'
complete -c shxtool -s v -l verbose -d 'Say more: column names, every file written'

complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the entries of a PFF archive'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a extract -d 'Write the entries that match a pattern into a folder'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a cat -d 'Write the bytes of entries to standard output'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a check -d 'Report what is wrong with an archive or a game folder'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a missions -d 'List the missions of both archives'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a activate -d 'Activate the named missions'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a deactivate -d 'Deactivate the named missions'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a terrains -d 'List the terrains of the terrain archive'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a sounds -d 'List the sounds of PWF sound collections'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a add -d 'Add files to an archive as new entries'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a replace -d 'Give an entry the bytes of a file'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a rename -d 'Rename an entry'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a remove -d 'Remove the entries that match a pattern'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a create -d 'Make a new archive of files'
complete -c shxtool -n "not __fish_seen_subcommand_from $commands" -a compact -d 'Write an archive anew without its unused space'

# Archives, game folders and files after a command.
complete -c shxtool -n "__fish_seen_subcommand_from $commands" -F

complete -c shxtool -n '__fish_seen_subcommand_from list extract cat activate deactivate sounds remove' -l archive-wildcards -d "Read the patterns by the archive's own 8.3 rules"
complete -c shxtool -n '__fish_seen_subcommand_from list check missions terrains sounds add replace rename remove create compact' -l json -d 'Write one JSON document'
complete -c shxtool -n '__fish_seen_subcommand_from list' -l header -d 'Start with a line of column names'
complete -c shxtool -n '__fish_seen_subcommand_from extract' -s o -l output -x -a '(__fish_complete_directories)' -d 'Folder to write into'
complete -c shxtool -n '__fish_seen_subcommand_from extract' -s n -l no-clobber -d 'Keep every file that is already there'
complete -c shxtool -n '__fish_seen_subcommand_from extract' -s f -l force -d 'Replace every file that is already there'
complete -c shxtool -n '__fish_seen_subcommand_from extract' -s p -l to-stdout -d 'Write the entries to standard output'
complete -c shxtool -n '__fish_seen_subcommand_from sounds' -l export -x -a '(__fish_complete_directories)' -d 'Write each sound as NAME.wav into this folder'
complete -c shxtool -n '__fish_seen_subcommand_from add' -l as -x -d "The entry's name, for one file"
complete -c shxtool -n '__fish_seen_subcommand_from add' -s f -l force -d 'Give an entry of the same name the bytes'
complete -c shxtool -n '__fish_seen_subcommand_from create' -s f -l force -d 'Replace a file already there'
complete -c shxtool -n '__fish_seen_subcommand_from add replace rename remove compact' -l no-backup -d 'Change the archive without keeping ARCHIVE.bak first'
complete -c shxtool -n '__fish_seen_subcommand_from add create' -l status -x -d "The new records' Status word"
complete -c shxtool -n '__fish_seen_subcommand_from add create' -l attributes -x -d "The new records' Attributes word"
complete -c shxtool -n '__fish_seen_subcommand_from add create' -l game-attribute -x -d "The new records' GameAttr word"
complete -c shxtool -n '__fish_seen_subcommand_from add create' -l spare -x -d "The new records' last word"
