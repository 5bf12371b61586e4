# fish completion for vardeln-fmt; installed where fish's vendor
# completions are, or put in ~/.config/fish/completions.

# Tables, in any letter case, and the directories that may hold them;
# before --, a name that begins with '-' as ./NAME, so that it is never
# read as an option.
function __vardeln_fmt_tables
    set -l token (commandline -ct)
    set -l dot ./
    contains -- -- (commandline -opc); and set dot ''
    for name in $token*
        string match -q -- '-*' $name; and set name $dot$name
        if test -d $name
            echo $name/
        else if string match -qi -- '*.tbl' $name
            echo $name
        end
    end
end
complete -c vardeln-fmt -f -a '(__vardeln_fmt_tables)'

complete -c vardeln-fmt -l check -d 'Change nothing; name what is not in sorted form'
complete -c vardeln-fmt -l diff -d 'Change nothing; write a diff to the sorted form'
complete -c vardeln-fmt -s l -l list -d 'Change nothing; write the names of tables not sorted'
complete -c vardeln-fmt -l force -d 'Rewrite even where sorting drops lines'
complete -c vardeln-fmt -s q -l quiet -d 'No closing count, no names of the files rewritten'
complete -c vardeln-fmt -l exclude -x -d 'Leave out what GLOB matches, as a .gitignore line'
complete -c vardeln-fmt -l exclude-from -r -F -d 'Lines to leave out, as a .gitignore'
complete -c vardeln-fmt -l no-ignore -d 'Read no .gitignore, .vardelnignore or excludes'
complete -c vardeln-fmt -l color -x -a 'auto always never' -d 'Findings in colour'
complete -c vardeln-fmt -l format -x -a 'text github json sarif gitlab junit' -d 'The findings or names as'
complete -c vardeln-fmt -l name -r -d 'The name of - or of the merged file'
complete -c vardeln-fmt -l merge -d 'Merge OURS and THEIRS from BASE into OURS'
complete -c vardeln-fmt -l marker-size -x -d 'Conflict markers of N characters'
complete -c vardeln-fmt -l diff3 -d 'Conflicts show the base too'
complete -c vardeln-fmt -l zdiff3 -d 'As --diff3, what both sides share outside'
complete -c vardeln-fmt -s L -l label -x -d 'A label of the markers'
complete -c vardeln-fmt -l textconv -r -F -d 'Write FILE sorted where sorting only reorders it'
complete -c vardeln-fmt -l install-git -d 'Set git up for tables'
complete -c vardeln-fmt -l local -d 'With --install-git, in this clone alone'
complete -c vardeln-fmt -l attributes -d 'With --install-git, mark the tables in .gitattributes'
complete -c vardeln-fmt -l driver -d 'With --merge, merge as git\'s own merge'
complete -c vardeln-fmt -l diff-algorithm -x -a 'myers histogram' -d 'How --merge and --diff diff lines'
complete -c vardeln-fmt -l no-fsync -d 'With --merge, OURS not forced to the disk, as git\'s driver'
complete -c vardeln-fmt -l lsp -d 'Serve editors as a language server'
complete -c vardeln-fmt -l stdio -d 'With --lsp, the channel it serves on'
complete -c vardeln-fmt -s h -l help -d 'Write the help'
complete -c vardeln-fmt -l version -d 'Write the version and the commit'
