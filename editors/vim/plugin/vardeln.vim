" :VardelnFmt sorts the table in the buffer with vardeln-fmt. Where
" vardeln-fmt refuses (lines that sorting would drop, conflict markers, more
" than 512 element lines, no table), the buffer stays exactly as it was and
" the reason is shown. g:vardeln_fmt names the program, vardeln-fmt on the
" PATH unless set.
if exists('g:loaded_vardeln')
  finish
endif
let g:loaded_vardeln = 1

if !exists('g:vardeln_fmt')
  let g:vardeln_fmt = 'vardeln-fmt'
endif

" The buffer's bytes, as :write would write them, one item a line.
function! s:BufferLines() abort
  if line('$') == 1 && getline(1) ==# ''
    return []
  endif
  let l:lines = getline(1, '$')
  if &fileformat ==# 'dos'
    call map(l:lines, 'v:val . "\r"')
  endif
  if &endofline || &fixendofline
    call add(l:lines, '')
  endif
  return l:lines
endfunction

" Puts the bytes of a file, one item a line, into the buffer, with the line
" ends that they have: CR LF on every line makes the buffer's format dos.
function! s:SetBuffer(lines) abort
  let l:lines = copy(a:lines)
  let l:eol = !empty(l:lines) && l:lines[-1] ==# ''
  if l:eol
    call remove(l:lines, -1)
  endif
  let l:dos = !empty(l:lines) && len(filter(copy(l:lines), 'v:val !~# "\r$"')) == 0
  if l:dos
    call map(l:lines, 'v:val[:-2]')
  endif
  let l:view = winsaveview()
  if l:dos
    setlocal fileformat=dos
  else
    setlocal fileformat=unix
  endif
  if l:eol
    setlocal endofline fixendofline
  else
    setlocal noendofline nofixendofline
  endif
  silent keepjumps call setline(1, empty(l:lines) ? [''] : l:lines)
  if line('$') > len(l:lines) && !empty(l:lines)
    silent keepjumps execute (len(l:lines) + 1) . ',$delete _'
  endif
  call winrestview(l:view)
endfunction

function! s:Format() abort
  let l:before = s:BufferLines()
  let l:in = tempname()
  let l:out = tempname()
  let l:err = tempname()
  try
    call writefile(l:before, l:in, 'b')
    let l:name = expand('%') ==# '' ? '<buffer>' : expand('%')
    " A group of its own, so that Vim's redirection of the command's output
    " does not mix standard error into the table.
    call system('{ ' . shellescape(g:vardeln_fmt) . ' - --name ' . shellescape(l:name)
          \ . ' <' . shellescape(l:in) . ' >' . shellescape(l:out)
          \ . ' 2>' . shellescape(l:err) . '; }')
    let l:status = v:shell_error
    let l:message = join(filereadable(l:err) ? readfile(l:err) : [], "\n")
    if l:status != 0
      echohl ErrorMsg
      echomsg l:message !=# '' ? l:message : 'vardeln-fmt: status ' . l:status
      echohl None
      return
    endif
    let l:after = readfile(l:out, 'b')
    if l:after !=# l:before && !(empty(l:before) && l:after ==# [''])
      call s:SetBuffer(l:after)
    endif
  finally
    call delete(l:in)
    call delete(l:out)
    call delete(l:err)
  endtry
endfunction

command! -bar VardelnFmt call s:Format()
