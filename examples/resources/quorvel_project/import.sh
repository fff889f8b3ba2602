terraform import quorvel_project.example example-project
