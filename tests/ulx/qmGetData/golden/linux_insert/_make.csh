sqlplus /nolog @_disable_deps
sh _wait_here.bat
sqlplus /nolog @_trunc
sqlldr parfile=_par0.txt rows=10000 control=DEPT
sqlldr parfile=_par1.txt rows=10000 control=LONGTAB
sqlplus /nolog @DEPT_DEPS
sqlplus /nolog @LONGTAB_DEPS
sh _wait_here.bat
sqlplus /nolog @DEPT_REFS
sqlplus /nolog @LONGTAB_REFS
grep -n "[O]RA-" *.log > _errm.txt
grep -n "SQL\*Loader-" *.log >> _errm.txt
grep -n "[拒]否されました。" *.log >> _errm.txt
