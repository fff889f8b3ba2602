# ID: the project key, e.g. `example-project`
terraform import quorvel_project.example example-project
