alter table EMP add
( constraint FK_EMP_MGR                       foreign key 
  ( MGR
  ) references EMP
  ( EMPNO
  ) on delete set null not deferrable initially immediate disable novalidate
);
alter table EMP
  enable validate constraint FK_EMP_MGR 
;
