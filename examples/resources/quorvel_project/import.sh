terraform import quorvel_project.example example-project

# Or generate the configuration of an existing project. The import leaves the deprecated
# `environments` out of the state, so the generated block has none; manage the environments with
# quorvel_environment resources (import IDs "example-project/production", ...).
#   import {
#     to = quorvel_project.example
#     id = "example-project"
#   }
#   terraform plan -generate-config-out=generated.tf
