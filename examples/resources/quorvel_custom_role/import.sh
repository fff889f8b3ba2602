terraform import quorvel_custom_role.example example-role
