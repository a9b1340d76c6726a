-- X_EMP
organization external (
  type ORACLE_LOADER
  default directory DATA_DIR
  access parameters (
    records delimited by newline
fields terminated by ','
) location
  (  DATA_DIR:'emp1.csv'
  ,  DATA_DIR:'emp2.csv'
  ,  Load Dir:'emp3.csv'
  )
) reject limit UNLIMITED
-- X_NOPARAM
organization external (
  type ORACLE_LOADER
  default directory DATA_DIR
location
  (  DATA_DIR:'np.dat'
  )
) reject limit 10
-- X_NOREJECT
organization external (
  type ORACLE_LOADER
  default directory DATA_DIR
  access parameters (
    fields terminated by ',') location
  (  DATA_DIR:'nr.dat'
  )
)
-- X_NOLOC
organization external (
  type ORACLE_LOADER
  default directory DATA_DIR
  access parameters (
    fields terminated by ',') ) reject limit 0
-- X_QUOTE
organization external (
  type ORACLE_LOADER
  default directory DATA_DIR
location
  (  DATA_DIR:'a''''b.csv'
  ,  DATA_DIR:'it''s.csv'
  )
) reject limit 0
-- T_PLAIN
-- X_EMP
